"""tandem_extra: companions of the tandem module."""
from ._dtype import ddouble, as_ddouble, as_rows

__all__ = ["ddouble", "as_ddouble", "as_rows"]
