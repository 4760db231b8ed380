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

// The writable data of a contiguous float64 array of rank `rank` whose last
// axis is 2: the pairs of tandem_linalg.h's row-major layout.
double* rows_data(Rows& a, py::ssize_t rank, const char* what) {
    if (a.ndim() != rank || a.shape(rank - 1) != 2)
        throw std::invalid_argument(std::string(what) + ": bad shape of pair array");
    return a.mutable_data();
}

// The same for an array that is only read (it may be a read-only view).
const double* rows_cdata(const Rows& a, py::ssize_t rank, const char* what) {
    if (a.ndim() != rank || a.shape(rank - 1) != 2)
        throw std::invalid_argument(std::string(what) + ": bad shape of pair array");
    return a.data();
}

Info getrf(Rows a, py::array_t<int64_t, py::array::c_style> ipiv) {
    double* p = rows_data(a, 4, "getrf");
    const size_t batch = a.shape(0), n = a.shape(1);
    if (size_t(a.shape(2)) != n || ipiv.ndim() != 2 || size_t(ipiv.shape(0)) != batch ||
        size_t(ipiv.shape(1)) != n)
        throw std::invalid_argument("getrf: shapes");
    Info info = Info(py::ssize_t(batch));
    int32_t* ip = info.mutable_data();
    int64_t* pv = ipiv.mutable_data();
    {
        py::gil_scoped_release nogil;
        for (size_t b = 0; b < batch; ++b)
            ip[b] = tandem_getrf(n, p + 2 * n * n * b, n ? n : 1, pv + n * b);
    }
    return info;
}

void getrs(Rows lu, py::array_t<int64_t, py::array::c_style> ipiv, Rows rhs) {
    double* p = rows_data(lu, 4, "getrs");
    double* q = rows_data(rhs, 4, "getrs");
    const size_t batch = lu.shape(0), n = lu.shape(1), r = rhs.shape(2);
    if (size_t(rhs.shape(0)) != batch || size_t(rhs.shape(1)) != n ||
        size_t(ipiv.shape(0)) != batch)
        throw std::invalid_argument("getrs: shapes");
    const int64_t* pv = ipiv.data();
    py::gil_scoped_release nogil;
    for (size_t b = 0; b < batch; ++b)
        tandem_getrs(n, r, p + 2 * n * n * b, n ? n : 1, pv + n * b, q + 2 * n * r * b, r ? r : 1);
}

Info potrf(Rows a) {
    double* p = rows_data(a, 4, "potrf");
    const size_t batch = a.shape(0), n = a.shape(1);
    Info info = Info(py::ssize_t(batch));
    int32_t* ip = info.mutable_data();
    py::gil_scoped_release nogil;
    for (size_t b = 0; b < batch; ++b) ip[b] = tandem_potrf(n, p + 2 * n * n * b, n ? n : 1);
    return info;
}

Info geqrf(Rows a, Rows tau) {
    double* p = rows_data(a, 4, "geqrf");
    double* t = rows_data(tau, 3, "geqrf");
    const size_t batch = a.shape(0), m = a.shape(1), n = a.shape(2), k = tau.shape(1);
    if (k != (m < n ? m : n)) throw std::invalid_argument("geqrf: shapes");
    Info info = Info(py::ssize_t(batch));
    int32_t* ip = info.mutable_data();
    py::gil_scoped_release nogil;
    for (size_t b = 0; b < batch; ++b)
        ip[b] = tandem_geqrf(m, n, p + 2 * m * n * b, n ? n : 1, t + 2 * k * b);
    return info;
}

// q holds the reflectors of geqrf in its first k columns; becomes m x n Q.
Info orgqr(Rows q, Rows tau) {
    double* p = rows_data(q, 4, "orgqr");
    double* t = rows_data(tau, 3, "orgqr");
    const size_t batch = q.shape(0), m = q.shape(1), n = q.shape(2), k = tau.shape(1);
    if (k > n || n > m) throw std::invalid_argument("orgqr: shapes");
    Info info = Info(py::ssize_t(batch));
    int32_t* ip = info.mutable_data();
    py::gil_scoped_release nogil;
    for (size_t b = 0; b < batch; ++b)
        ip[b] = tandem_orgqr(m, n, k, p + 2 * m * n * b, n ? n : 1, t + 2 * k * b);
    return info;
}

Info syev(Rows a, Rows w, bool vectors) {
    double* p = rows_data(a, 4, "syev");
    double* wp = rows_data(w, 3, "syev");
    const size_t batch = a.shape(0), n = a.shape(1);
    Info info = Info(py::ssize_t(batch));
    int32_t* ip = info.mutable_data();
    py::gil_scoped_release nogil;
    for (size_t b = 0; b < batch; ++b)
        ip[b] = tandem_syev(vectors ? 1 : 0, n, p + 2 * n * n * b, n ? n : 1, wp + 2 * n * b);
    return info;
}

// u (batch, m, k, 2) and vt (batch, k, n, 2), or None for values only.
Info gesvd(Rows a, Rows s, py::object u_obj, py::object vt_obj) {
    double* p = rows_data(a, 4, "gesvd");
    double* sp = rows_data(s, 3, "gesvd");
    const size_t batch = a.shape(0), m = a.shape(1), n = a.shape(2), k = m < n ? m : n;
    double *up = nullptr, *vp = nullptr;
    Rows u, vt;
    if (!u_obj.is_none()) {
        u = u_obj.cast<Rows>();
        vt = vt_obj.cast<Rows>();
        up = rows_data(u, 4, "gesvd");
        vp = rows_data(vt, 4, "gesvd");
    }
    Info info = Info(py::ssize_t(batch));
    int32_t* ip = info.mutable_data();
    py::gil_scoped_release nogil;
    for (size_t b = 0; b < batch; ++b)
        ip[b] = tandem_gesvd(m, n, p + 2 * m * n * b, n ? n : 1, sp + 2 * k * b,
                             up ? up + 2 * m * k * b : nullptr, k ? k : 1,
                             vp ? vp + 2 * k * n * b : nullptr, n ? n : 1);
    return info;
}

// The writable data of a contiguous float64 array of rank `rank` whose last
// axis is 4: the complex elements of tandem_linalg_complex.h's layout.
double* quads_data(Rows& a, py::ssize_t rank, const char* what) {
    if (a.ndim() != rank || a.shape(rank - 1) != 4)
        throw std::invalid_argument(std::string(what) + ": bad shape of complex array");
    return a.mutable_data();
}

Info zgetrf(Rows a, py::array_t<int64_t, py::array::c_style> ipiv) {
    double* p = quads_data(a, 4, "zgetrf");
    const size_t batch = a.shape(0), n = a.shape(1);
    if (size_t(a.shape(2)) != n || ipiv.ndim() != 2 || size_t(ipiv.shape(0)) != batch ||
        size_t(ipiv.shape(1)) != n)
        throw std::invalid_argument("zgetrf: shapes");
    Info info = Info(py::ssize_t(batch));
    int32_t* ip = info.mutable_data();
    int64_t* pv = ipiv.mutable_data();
    {
        py::gil_scoped_release nogil;
        for (size_t b = 0; b < batch; ++b)
            ip[b] = tandem_zgetrf(n, p + 4 * n * n * b, n ? n : 1, pv + n * b);
    }
    return info;
}

void zgetrs(Rows lu, py::array_t<int64_t, py::array::c_style> ipiv, Rows rhs) {
    double* p = quads_data(lu, 4, "zgetrs");
    double* q = quads_data(rhs, 4, "zgetrs");
    const size_t batch = lu.shape(0), n = lu.shape(1), r = rhs.shape(2);
    if (size_t(lu.shape(2)) != n || size_t(rhs.shape(0)) != batch || size_t(rhs.shape(1)) != n ||
        ipiv.ndim() != 2 || size_t(ipiv.shape(0)) != batch || size_t(ipiv.shape(1)) != n)
        throw std::invalid_argument("zgetrs: shapes");
    const int64_t* pv = ipiv.data();
    for (size_t k = 0; k < batch * n; ++k)
        if (pv[k] < 0 || size_t(pv[k]) >= n) throw std::invalid_argument("zgetrs: pivot out of range");
    py::gil_scoped_release nogil;
    for (size_t b = 0; b < batch; ++b)
        tandem_zgetrs(n, r, p + 4 * n * n * b, n ? n : 1, pv + n * b, q + 4 * n * r * b, r ? r : 1);
}

Info zpotrf(Rows a) {
    double* p = quads_data(a, 4, "zpotrf");
    const size_t batch = a.shape(0), n = a.shape(1);
    if (size_t(a.shape(2)) != n) throw std::invalid_argument("zpotrf: shapes");
    Info info = Info(py::ssize_t(batch));
    int32_t* ip = info.mutable_data();
    py::gil_scoped_release nogil;
    for (size_t b = 0; b < batch; ++b) ip[b] = tandem_zpotrf(n, p + 4 * n * n * b, n ? n : 1);
    return info;
}

Info zgeqrf(Rows a, Rows tau) {
    double* p = quads_data(a, 4, "zgeqrf");
    double* t = quads_data(tau, 3, "zgeqrf");
    const size_t batch = a.shape(0), m = a.shape(1), n = a.shape(2), k = tau.shape(1);
    if (k != (m < n ? m : n) || size_t(tau.shape(0)) != batch)
        throw std::invalid_argument("zgeqrf: shapes");
    Info info = Info(py::ssize_t(batch));
    int32_t* ip = info.mutable_data();
    py::gil_scoped_release nogil;
    for (size_t b = 0; b < batch; ++b)
        ip[b] = tandem_zgeqrf(m, n, p + 4 * m * n * b, n ? n : 1, t + 4 * k * b);
    return info;
}

// q holds the reflectors of zgeqrf in its first k columns; becomes m x n Q.
Info zungqr(Rows q, Rows tau) {
    double* p = quads_data(q, 4, "zungqr");
    double* t = quads_data(tau, 3, "zungqr");
    const size_t batch = q.shape(0), m = q.shape(1), n = q.shape(2), k = tau.shape(1);
    if (k > n || n > m || size_t(tau.shape(0)) != batch)
        throw std::invalid_argument("zungqr: shapes");
    Info info = Info(py::ssize_t(batch));
    int32_t* ip = info.mutable_data();
    py::gil_scoped_release nogil;
    for (size_t b = 0; b < batch; ++b)
        ip[b] = tandem_zungqr(m, n, k, p + 4 * m * n * b, n ? n : 1, t + 4 * k * b);
    return info;
}

// w (batch, n, 2): the real eigenvalues.
Info zheev(Rows a, Rows w, bool vectors) {
    double* p = quads_data(a, 4, "zheev");
    double* wp = rows_data(w, 3, "zheev");
    const size_t batch = a.shape(0), n = a.shape(1);
    if (size_t(a.shape(2)) != n || size_t(w.shape(0)) != batch || size_t(w.shape(1)) != n)
        throw std::invalid_argument("zheev: shapes");
    Info info = Info(py::ssize_t(batch));
    int32_t* ip = info.mutable_data();
    py::gil_scoped_release nogil;
    for (size_t b = 0; b < batch; ++b)
        ip[b] = tandem_zheev(vectors ? 1 : 0, n, p + 4 * n * n * b, n ? n : 1, wp + 2 * n * b);
    return info;
}

// s (batch, k, 2) real; u (batch, m, k, 4) and vh (batch, k, n, 4), or None.
Info zgesvd(Rows a, Rows s, py::object u_obj, py::object vh_obj) {
    double* p = quads_data(a, 4, "zgesvd");
    double* sp = rows_data(s, 3, "zgesvd");
    const size_t batch = a.shape(0), m = a.shape(1), n = a.shape(2), k = m < n ? m : n;
    if (size_t(s.shape(0)) != batch || size_t(s.shape(1)) != k)
        throw std::invalid_argument("zgesvd: shapes");
    double *up = nullptr, *vp = nullptr;
    Rows u, vh;
    if (!u_obj.is_none()) {
        u = u_obj.cast<Rows>();
        vh = vh_obj.cast<Rows>();
        up = quads_data(u, 4, "zgesvd");
        vp = quads_data(vh, 4, "zgesvd");
        if (size_t(u.shape(0)) != batch || size_t(u.shape(1)) != m || size_t(u.shape(2)) != k ||
            size_t(vh.shape(0)) != batch || size_t(vh.shape(1)) != k || size_t(vh.shape(2)) != n)
            throw std::invalid_argument("zgesvd: shapes");
    }
    Info info = Info(py::ssize_t(batch));
    int32_t* ip = info.mutable_data();
    py::gil_scoped_release nogil;
    for (size_t b = 0; b < batch; ++b)
        ip[b] = tandem_zgesvd(m, n, p + 4 * m * n * b, n ? n : 1, sp + 2 * k * b,
                              up ? up + 4 * m * k * b : nullptr, k ? k : 1,
                              vp ? vp + 4 * k * n * b : nullptr, n ? n : 1);
    return info;
}

// Real nonsymmetric: a (batch, n, n, 2) destroyed; wr, wi (batch, n, 2);
// vr (batch, n, n, 2) or None for eigenvalues only.
Info geev(Rows a, Rows wr, Rows wi, py::object vr_obj) {
    double* p = rows_data(a, 4, "geev");
    double* rp = rows_data(wr, 3, "geev");
    double* ip_ = rows_data(wi, 3, "geev");
    const size_t batch = a.shape(0), n = a.shape(1);
    if (size_t(a.shape(2)) != n || size_t(wr.shape(0)) != batch || size_t(wr.shape(1)) != n ||
        size_t(wi.shape(0)) != batch || size_t(wi.shape(1)) != n)
        throw std::invalid_argument("geev: shapes");
    double* vp = nullptr;
    Rows vr;
    if (!vr_obj.is_none()) {
        vr = vr_obj.cast<Rows>();
        vp = rows_data(vr, 4, "geev");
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
    double* p = quads_data(a, 4, "zgeev");
    double* wp = quads_data(w, 3, "zgeev");
    const size_t batch = a.shape(0), n = a.shape(1);
    if (size_t(a.shape(2)) != n || size_t(w.shape(0)) != batch || size_t(w.shape(1)) != n)
        throw std::invalid_argument("zgeev: shapes");
    double* vp = nullptr;
    Rows vr;
    if (!vr_obj.is_none()) {
        vr = vr_obj.cast<Rows>();
        vp = quads_data(vr, 4, "zgeev");
        if (size_t(vr.shape(0)) != batch || size_t(vr.shape(1)) != n || size_t(vr.shape(2)) != n)
            throw std::invalid_argument("zgeev: shapes");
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
    const double* p = rows_cdata(a, 4, "gesv");
    double* q = rows_data(rhs, 4, "gesv");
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
    m.def("_linalg_getrf", &getrf, py::arg("a").noconvert(), py::arg("ipiv").noconvert());
    m.def("_linalg_getrs", &getrs, py::arg("lu").noconvert(), py::arg("ipiv").noconvert(),
          py::arg("b").noconvert());
    m.def("_linalg_gesv", &gesv, py::arg("a").noconvert(), py::arg("b").noconvert());
    m.def("_linalg_potrf", &potrf, py::arg("a").noconvert());
    m.def("_linalg_geqrf", &geqrf, py::arg("a").noconvert(), py::arg("tau").noconvert());
    m.def("_linalg_orgqr", &orgqr, py::arg("q").noconvert(), py::arg("tau").noconvert());
    m.def("_linalg_syev", &syev, py::arg("a").noconvert(), py::arg("w").noconvert(),
          py::arg("vectors"));
    m.def("_linalg_gesvd", &gesvd, py::arg("a").noconvert(), py::arg("s").noconvert(),
          py::arg("u"), py::arg("vt"));
    m.def("_linalg_zgetrf", &zgetrf, py::arg("a").noconvert(), py::arg("ipiv").noconvert());
    m.def("_linalg_zgetrs", &zgetrs, py::arg("lu").noconvert(), py::arg("ipiv").noconvert(),
          py::arg("b").noconvert());
    m.def("_linalg_zpotrf", &zpotrf, py::arg("a").noconvert());
    m.def("_linalg_zgeqrf", &zgeqrf, py::arg("a").noconvert(), py::arg("tau").noconvert());
    m.def("_linalg_zungqr", &zungqr, py::arg("q").noconvert(), py::arg("tau").noconvert());
    m.def("_linalg_zheev", &zheev, py::arg("a").noconvert(), py::arg("w").noconvert(),
          py::arg("vectors"));
    m.def("_linalg_zgesvd", &zgesvd, py::arg("a").noconvert(), py::arg("s").noconvert(),
          py::arg("u"), py::arg("vh"));
    m.def("_linalg_geev", &geev, py::arg("a").noconvert(), py::arg("wr").noconvert(),
          py::arg("wi").noconvert(), py::arg("vr"));
    m.def("_linalg_zgeev", &zgeev, py::arg("a").noconvert(), py::arg("w").noconvert(),
          py::arg("vr"));
}

}  // namespace ddouble
