"""Float128 and text: the str/bytes/bytearray constructor, to_string, str()
and repr(), and the generated powers-of-ten tables."""
import pathlib
import subprocess
import sys

import pytest

from tandem import Float128

ROOT = pathlib.Path(__file__).resolve().parents[2]
ZERO_TEXT = "0.0000000000000000000000000000000"


def test_zero_repr_and_str():
    assert repr(Float128()) == "Float128('" + ZERO_TEXT + "')"
    assert str(Float128()) == ZERO_TEXT


@pytest.mark.parametrize(
    "text, shown",
    [
        ("inf", "inf"),
        ("nan", "nan"),
        ("-inf", "-inf"),
        ("Infinity", "inf"),
        ("-NaN", "nan"),  # the sign of a NaN is not kept
        ("1e400", "inf"),  # overflow is a value, not an OverflowError
        ("-1e400", "-inf"),
        ("1e-400", ZERO_TEXT),
        ("abc", ZERO_TEXT),
        ("", ZERO_TEXT),
        ("-0", ZERO_TEXT),  # zero minus zero: no negative zero
        ("0x10", ZERO_TEXT),
        ("\v7", ZERO_TEXT),  # vertical tab is not white space here
        ("  +1e3", "1000.0000000000000000000000000000"),
        ("0.1", "0.1000000000000000000000000000000"),
        ("-2.5e-3", "-0.0025000000000000000000000000000"),
        ("1e-5", "1.0000000000000000000000000000000e-5"),
        ("999999999999999.9", "999999999999999.90000000000000000"),
        # Beyond 10^22 the binary64 table rows show in the digits.
        ("1e23", "9.9999999999999987654861801489931e+22"),
        ("12345678901234567890", "1.2345678901234567784394161210454e+19"),
    ],
)
def test_text_in_text_out(text, shown):
    x = Float128(text)
    assert str(x) == shown
    assert x.to_string() == shown
    assert repr(x) == "Float128('" + shown + "')"


def test_infinity_is_a_real_infinity():
    assert Float128("inf") == Float128(float("inf"))
    assert Float128("1e400") == Float128(float("inf"))
    assert Float128("-inf") == Float128(float("-inf"))
    assert Float128("nan") != Float128("nan")


@pytest.mark.parametrize("arg", [b"2.5", bytearray(b"2.5"), "2.5"])
def test_bytes_and_bytearray_read_like_str(arg):
    x = Float128(arg)
    assert x == Float128(2.5)
    assert str(x) == "2.5000000000000000000000000000000"


@pytest.mark.parametrize(
    "arg, same_as",
    [
        ("1.5\x002", "1.5"),
        (b"1.5\x002", "1.5"),
        (bytearray(b"-3\x00e5"), "-3"),
        ("\x001", "0"),
    ],
)
def test_text_ends_at_the_first_nul(arg, same_as):
    x = Float128(arg)
    assert x == Float128(same_as)
    assert str(x) == str(Float128(same_as))


def test_the_parser_sees_utf8_bytes():
    # Non-ASCII text is passed as its UTF-8 encoding; none of it reads as a
    # digit, so the parse stops there.
    assert Float128("1.25\u00e9") == Float128("1.25")
    assert Float128("\uff11\uff12") == Float128()  # full-width digits are not digits
    assert Float128("7".encode("utf-16")) == Float128()  # starts with a BOM byte


def test_str_has_no_utf8_form_is_a_type_error():
    with pytest.raises(TypeError):
        Float128("1.5\ud800")
    with pytest.raises(TypeError):
        Float128("\udcff")


@pytest.mark.parametrize(
    "arg",
    [
        bytes(range(256)),
        bytearray(b"\xff" * 64),
        "9" * 100000,
        "0." + "3" * 20000,
        "1e" + "9" * 100000,
        "-." + "e" * 50,
        "\U0001f600",
        "nan" * 1000,
    ],
)
def test_unreadable_or_huge_text_never_raises(arg):
    assert isinstance(Float128(arg).to_string(), str)


def test_one_third_shows_32_digits():
    third = Float128(1.0) / Float128(3.0)
    assert str(third) == "0.3333333333333333333333333333333"
    assert len(str(Float128(-1e-300))) == len("-1.0000000000000000000000000000000e-300")


def test_str_is_to_string():
    for x in [Float128(0.1), Float128("-7.25e-300"), Float128("nan"), Float128(-0.0)]:
        assert str(x) == x.to_string()


def test_powers_of_ten_tables_match_their_generator():
    gen = ROOT / "tools" / "gen_pow10_tables.py"
    result = subprocess.run([sys.executable, str(gen), "--check"], capture_output=True, text=True)
    assert result.returncode == 0, result.stderr
