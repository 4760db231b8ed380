// linalg.cpp: the factorizations of tandem_linalg.h for tandem_extra.linalg.
// Each function takes C-contiguous float64 arrays of (high, low) rows,
// shaped (batch, rows, cols, 2), and works on every matrix of the batch in
// place with the GIL released; the Python layer (tandem_extra/linalg.py)
// does the shapes, the copies and the errors. No arithmetic lives here.
// The complex functions (_linalg_z*) take (batch, rows, cols, 4) arrays of
// (re.hi, re.lo, im.hi, im.lo) elements, the layout of tandem_linalg_complex.h;
// their real outputs (eigenvalues, singular values) are pair arrays.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <stdexcept>

#include "tandem/tandem_linalg.h"
#include "tandem/tandem_linalg_complex.h"

namespace py = pybind11;

namespace ddouble {

namespace {

using Rows = py::array_t<double, py::array::c_style>;
using Info = py::array_t<int32_t, py::array::c_style>;
using Pivots = py::array_t<int64_t, py::array::c_style>;

// Elements of W binary64 numbers: pairs (W = 2, tandem_linalg.h) or complex
// quadruples (W = 4, tandem_linalg_complex.h).
template <int W>
void check_rows(const Rows& a, py::ssize_t rank, const char* what) {
    if (a.ndim() != rank || a.shape(rank - 1) != W)
        throw std::invalid_argument(std::string(what) + ": bad shape of element array");
}

// The writable data of a contiguous float64 array of rank `rank` whose last
// axis holds the W numbers of an element.
template <int W>
double* rows_data(Rows& a, py::ssize_t rank, const char* what) {
    check_rows<W>(a, rank, what);
    return a.mutable_data();
}

// The same for an array that is only read (it may be a read-only view).
template <int W>
const double* rows_cdata(const Rows& a, py::ssize_t rank, const char* what) {
    check_rows<W>(a, rank, what);
    return a.data();
}

void require(bool ok, const char* what) {
    if (!ok) throw std::invalid_argument(std::string(what) + ": shapes");
}

// a (batch, n, n, W) overwritten by its LU factors, ipiv (batch, n).
template <int W, int (*F)(size_t, double*, size_t, int64_t*)>
Info lu_factor(Rows a, Pivots ipiv) {
    double* p = rows_data<W>(a, 4, "getrf");
    const size_t batch = a.shape(0), n = a.shape(1);
    require(size_t(a.shape(2)) == n && ipiv.ndim() == 2 && size_t(ipiv.shape(0)) == batch &&
                size_t(ipiv.shape(1)) == n, "getrf");
    Info info = Info(py::ssize_t(batch));
    int32_t* ip = info.mutable_data();
    int64_t* pv = ipiv.mutable_data();
    py::gil_scoped_release nogil;
    for (size_t b = 0; b < batch; ++b) ip[b] = F(n, p + W * n * n * b, n ? n : 1, pv + n * b);
    return info;
}

// rhs (batch, n, r, W) overwritten by the solutions.
template <int W, int (*F)(size_t, size_t, const double*, size_t, const int64_t*, double*, size_t)>
void lu_solve(Rows lu, Pivots ipiv, Rows rhs) {
    double* p = rows_data<W>(lu, 4, "getrs");
    double* q = rows_data<W>(rhs, 4, "getrs");
    const size_t batch = lu.shape(0), n = lu.shape(1), r = rhs.shape(2);
    require(size_t(lu.shape(2)) == n && size_t(rhs.shape(0)) == batch &&
                size_t(rhs.shape(1)) == n && ipiv.ndim() == 2 &&
                size_t(ipiv.shape(0)) == batch && size_t(ipiv.shape(1)) == n, "getrs");
    const int64_t* pv = ipiv.data();
    for (size_t k = 0; k < batch * n; ++k)
        if (pv[k] < 0 || size_t(pv[k]) >= n) throw std::invalid_argument("getrs: pivot out of range");
    py::gil_scoped_release nogil;
    for (size_t b = 0; b < batch; ++b)
        F(n, r, p + W * n * n * b, n ? n : 1, pv + n * b, q + W * n * r * b, r ? r : 1);
}

template <int W, int (*F)(size_t, double*, size_t)>
Info cholesky(Rows a) {
    double* p = rows_data<W>(a, 4, "potrf");
    const size_t batch = a.shape(0), n = a.shape(1);
    require(size_t(a.shape(2)) == n, "potrf");
    Info info = Info(py::ssize_t(batch));
    int32_t* ip = info.mutable_data();
    py::gil_scoped_release nogil;
    for (size_t b = 0; b < batch; ++b) ip[b] = F(n, p + W * n * n * b, n ? n : 1);
    return info;
}

// a (batch, m, n, W): R and the reflectors; tau (batch, min(m, n), W).
template <int W, int (*F)(size_t, size_t, double*, size_t, double*)>
Info qr_factor(Rows a, Rows tau) {
    double* p = rows_data<W>(a, 4, "geqrf");
    double* t = rows_data<W>(tau, 3, "geqrf");
    const size_t batch = a.shape(0), m = a.shape(1), n = a.shape(2), k = tau.shape(1);
    require(k == (m < n ? m : n) && size_t(tau.shape(0)) == batch, "geqrf");
    Info info = Info(py::ssize_t(batch));
    int32_t* ip = info.mutable_data();
    py::gil_scoped_release nogil;
    for (size_t b = 0; b < batch; ++b) ip[b] = F(m, n, p + W * m * n * b, n ? n : 1, t + W * k * b);
    return info;
}

// q holds the reflectors of geqrf in its first k columns; becomes m x n Q.
template <int W, int (*F)(size_t, size_t, size_t, double*, size_t, const double*)>
Info qr_form_q(Rows q, Rows tau) {
    double* p = rows_data<W>(q, 4, "orgqr");
    double* t = rows_data<W>(tau, 3, "orgqr");
    const size_t batch = q.shape(0), m = q.shape(1), n = q.shape(2), k = tau.shape(1);
    require(k <= n && n <= m && size_t(tau.shape(0)) == batch, "orgqr");
    Info info = Info(py::ssize_t(batch));
    int32_t* ip = info.mutable_data();
    py::gil_scoped_release nogil;
    for (size_t b = 0; b < batch; ++b)
        ip[b] = F(m, n, k, p + W * m * n * b, n ? n : 1, t + W * k * b);
    return info;
}

// a (batch, n, n, W) symmetric/Hermitian, overwritten by the vectors; w
// (batch, n, 2): the real eigenvalues.
template <int W, int (*F)(int, size_t, double*, size_t, double*)>
Info sym_eig(Rows a, Rows w, bool vectors) {
    double* p = rows_data<W>(a, 4, "syev");
    double* wp = rows_data<2>(w, 3, "syev");
    const size_t batch = a.shape(0), n = a.shape(1);
    require(size_t(a.shape(2)) == n && size_t(w.shape(0)) == batch && size_t(w.shape(1)) == n,
            "syev");
    Info info = Info(py::ssize_t(batch));
    int32_t* ip = info.mutable_data();
    py::gil_scoped_release nogil;
    for (size_t b = 0; b < batch; ++b)
        ip[b] = F(vectors ? 1 : 0, n, p + W * n * n * b, n ? n : 1, wp + 2 * n * b);
    return info;
}

// s (batch, k, 2) real; u (batch, m, k, W) and vt (batch, k, n, W), or None
// for values only.
template <int W, int (*F)(size_t, size_t, double*, size_t, double*, double*, size_t, double*,
                          size_t)>
Info svd(Rows a, Rows s, py::object u_obj, py::object vt_obj) {
    double* p = rows_data<W>(a, 4, "gesvd");
    double* sp = rows_data<2>(s, 3, "gesvd");
    const size_t batch = a.shape(0), m = a.shape(1), n = a.shape(2), k = m < n ? m : n;
    require(size_t(s.shape(0)) == batch && size_t(s.shape(1)) == k, "gesvd");
    double *up = nullptr, *vp = nullptr;
    Rows u, vt;
    if (!u_obj.is_none()) {
        u = u_obj.cast<Rows>();
        vt = vt_obj.cast<Rows>();
        up = rows_data<W>(u, 4, "gesvd");
        vp = rows_data<W>(vt, 4, "gesvd");
        require(size_t(u.shape(0)) == batch && size_t(u.shape(1)) == m &&
                    size_t(u.shape(2)) == k && size_t(vt.shape(0)) == batch &&
                    size_t(vt.shape(1)) == k && size_t(vt.shape(2)) == n, "gesvd");
    }
    Info info = Info(py::ssize_t(batch));
    int32_t* ip = info.mutable_data();
    py::gil_scoped_release nogil;
    for (size_t b = 0; b < batch; ++b)
        ip[b] = F(m, n, p + W * m * n * b, n ? n : 1, sp + 2 * k * b,
                  up ? up + W * m * k * b : nullptr, k ? k : 1, vp ? vp + W * k * n * b : nullptr,
                  n ? n : 1);
    return info;
}

// Real nonsymmetric: a (batch, n, n, 2) destroyed; wr, wi (batch, n, 2);
// vr (batch, n, n, 2) or None for eigenvalues only.
Info geev(Rows a, Rows wr, Rows wi, py::object vr_obj) {
    double* p = rows_data<2>(a, 4, "geev");
    double* rp = rows_data<2>(wr, 3, "geev");
    double* ip_ = rows_data<2>(wi, 3, "geev");
    const size_t batch = a.shape(0), n = a.shape(1);
    if (size_t(a.shape(2)) != n || size_t(wr.shape(0)) != batch || size_t(wr.shape(1)) != n ||
        size_t(wi.shape(0)) != batch || size_t(wi.shape(1)) != n)
        throw std::invalid_argument("geev: shapes");
    double* vp = nullptr;
    Rows vr;
    if (!vr_obj.is_none()) {
        vr = vr_obj.cast<Rows>();
        vp = rows_data<2>(vr, 4, "geev");
        if (size_t(vr.shape(0)) != batch || size_t(vr.shape(1)) != n || size_t(vr.shape(2)) != n)
            throw std::invalid_argument("geev: shapes");
    }
    Info info = Info(py::ssize_t(batch));
    int32_t* ip = info.mutable_data();
    py::gil_scoped_release nogil;
    for (size_t b = 0; b < batch; ++b)
        ip[b] = tandem_geev(vp ? 1 : 0, n, p + 2 * n * n * b, n ? n : 1, rp + 2 * n * b,
                            ip_ + 2 * n * b, vp ? vp + 2 * n * n * b : nullptr, n ? n : 1);
    return info;
}

// Complex: a (batch, n, n, 4) destroyed; w (batch, n, 4); vr (batch, n, n, 4) or None.
Info zgeev(Rows a, Rows w, py::object vr_obj) {
    double* p = rows_data<4>(a, 4, "zgeev");
    double* wp = rows_data<4>(w, 3, "zgeev");
    const size_t batch = a.shape(0), n = a.shape(1);
    require(size_t(a.shape(2)) == n && size_t(w.shape(0)) == batch && size_t(w.shape(1)) == n,
            "zgeev");
    double* vp = nullptr;
    Rows vr;
    if (!vr_obj.is_none()) {
        vr = vr_obj.cast<Rows>();
        vp = rows_data<4>(vr, 4, "zgeev");
        require(size_t(vr.shape(0)) == batch && size_t(vr.shape(1)) == n &&
                    size_t(vr.shape(2)) == n, "zgeev");
    }
    Info info = Info(py::ssize_t(batch));
    int32_t* ip = info.mutable_data();
    py::gil_scoped_release nogil;
    for (size_t b = 0; b < batch; ++b)
        ip[b] = tandem_zgeev(vp ? 1 : 0, n, p + 4 * n * n * b, n ? n : 1, wp + 4 * n * b,
                             vp ? vp + 4 * n * n * b : nullptr, n ? n : 1);
    return info;
}

// Solves a x = b for every matrix of the batch by tandem_gesv (a is read,
// b (batch, n, k, 2) overwritten). Returns (info, refinement steps, number of
// columns the double-double LU solved), one entry per matrix.
py::tuple gesv(Rows a, Rows rhs) {
    const double* p = rows_cdata<2>(a, 4, "gesv");
    double* q = rows_data<2>(rhs, 4, "gesv");
    const size_t batch = a.shape(0), n = a.shape(1), r = rhs.shape(2);
    if (size_t(a.shape(2)) != n || size_t(rhs.shape(0)) != batch || size_t(rhs.shape(1)) != n)
        throw std::invalid_argument("gesv: shapes");
    Info info = Info(py::ssize_t(batch)), steps = Info(py::ssize_t(batch));
    py::array_t<int64_t> fallback{py::ssize_t(batch)};
    int32_t* ip = info.mutable_data();
    int32_t* sp = steps.mutable_data();
    int64_t* fp = fallback.mutable_data();
    {
        py::gil_scoped_release nogil;
        for (size_t b = 0; b < batch; ++b) {
            int st = 0;
            size_t fb = 0;
            ip[b] = tandem_gesv(n, r, p + 2 * n * n * b, n ? n : 1, q + 2 * n * r * b, r ? r : 1,
                                &st, &fb);
            sp[b] = st;
            fp[b] = int64_t(fb);
        }
    }
    return py::make_tuple(info, steps, fallback);
}

}  // namespace

void register_linalg(py::module_& m) {
    m.def("_linalg_getrf", &lu_factor<2, tandem_getrf>, py::arg("a").noconvert(),
          py::arg("ipiv").noconvert());
    m.def("_linalg_getrs", &lu_solve<2, tandem_getrs>, py::arg("lu").noconvert(),
          py::arg("ipiv").noconvert(), py::arg("b").noconvert());
    m.def("_linalg_gesv", &gesv, py::arg("a").noconvert(), py::arg("b").noconvert());
    m.def("_linalg_potrf", &cholesky<2, tandem_potrf>, py::arg("a").noconvert());
    m.def("_linalg_geqrf", &qr_factor<2, tandem_geqrf>, py::arg("a").noconvert(),
          py::arg("tau").noconvert());
    m.def("_linalg_orgqr", &qr_form_q<2, tandem_orgqr>, py::arg("q").noconvert(),
          py::arg("tau").noconvert());
    m.def("_linalg_syev", &sym_eig<2, tandem_syev>, py::arg("a").noconvert(),
          py::arg("w").noconvert(), py::arg("vectors"));
    m.def("_linalg_gesvd", &svd<2, tandem_gesvd>, py::arg("a").noconvert(),
          py::arg("s").noconvert(), py::arg("u"), py::arg("vt"));
    m.def("_linalg_zgetrf", &lu_factor<4, tandem_zgetrf>, py::arg("a").noconvert(),
          py::arg("ipiv").noconvert());
    m.def("_linalg_zgetrs", &lu_solve<4, tandem_zgetrs>, py::arg("lu").noconvert(),
          py::arg("ipiv").noconvert(), py::arg("b").noconvert());
    m.def("_linalg_zpotrf", &cholesky<4, tandem_zpotrf>, py::arg("a").noconvert());
    m.def("_linalg_zgeqrf", &qr_factor<4, tandem_zgeqrf>, py::arg("a").noconvert(),
          py::arg("tau").noconvert());
    m.def("_linalg_zungqr", &qr_form_q<4, tandem_zungqr>, py::arg("q").noconvert(),
          py::arg("tau").noconvert());
    m.def("_linalg_zheev", &sym_eig<4, tandem_zheev>, py::arg("a").noconvert(),
          py::arg("w").noconvert(), py::arg("vectors"));
    m.def("_linalg_zgesvd", &svd<4, tandem_zgesvd>, py::arg("a").noconvert(),
          py::arg("s").noconvert(), py::arg("u"), py::arg("vh"));
    m.def("_linalg_geev", &geev, py::arg("a").noconvert(), py::arg("wr").noconvert(),
          py::arg("wi").noconvert(), py::arg("vr"));
    m.def("_linalg_zgeev", &zgeev, py::arg("a").noconvert(), py::arg("w").noconvert(),
          py::arg("vr"));
}

}  // namespace ddouble
