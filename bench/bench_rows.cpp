// Throughput of the row kernels against a plain scalar loop over the function
// layer, on 10^4 rows of normalised pairs (160 KiB per operand, in cache), for
// each operation and each instruction set the processor runs. After the
// Google Benchmark table it prints, per operation, the median time per row
// and the speed-up of each kernel over the scalar loop of the same run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tandem/tandem.h"
#include "tandem/tandem_rows.h"

namespace {

constexpr size_t kRows = 10000;
const char* const kOpName[] = {"add", "sub", "mul", "div"};
const char* const kIsaName[] = {"sse2", "avx2", "avx512f"};

struct Data {
    std::vector<double> a, b, out;
    Data() : a(2 * kRows), b(2 * kRows), out(2 * kRows) {
        std::mt19937_64 rng(5);
        std::uniform_real_distribution<double> u(1.0, 2.0);
        std::uniform_int_distribution<int> e(-40, 40);
        for (std::vector<double>* v : {&a, &b})
            for (size_t i = 0; i < kRows; ++i) {
                double h = std::ldexp(u(rng), e(rng)) * (rng() & 1 ? 1 : -1);
                (*v)[2 * i] = h;
                (*v)[2 * i + 1] = h * 0x1p-54 * (u(rng) - 1.5);
            }
    }
};

Data& data() {
    static Data d;
    return d;
}

// The loop a user would write over the function layer.
template <tandem (*Op)(tandem, tandem)>
void scalar_loop(const double* a, const double* b, double* out, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        tandem r = Op(tandem_from_hi_lo(a[2 * i], a[2 * i + 1]),
                      tandem_from_hi_lo(b[2 * i], b[2 * i + 1]));
        tandem_extract(r, &out[2 * i], &out[2 * i + 1]);
    }
}

template <tandem (*Op)(tandem, tandem)>
void BM_scalar(benchmark::State& state) {
    Data& d = data();
    for (auto _ : state) {
        scalar_loop<Op>(d.a.data(), d.b.data(), d.out.data(), kRows);
        benchmark::DoNotOptimize(d.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kRows));
}

void BM_rows(benchmark::State& state, tandem_isa isa, tandem_rows_op op) {
    Data& d = data();
    tandem_rows_view a{d.a.data(), 16, 8}, b{d.b.data(), 16, 8};
    for (auto _ : state) {
        tandem_rows_apply_isa(isa, op, kRows, a, b, d.out.data());
        benchmark::DoNotOptimize(d.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kRows));
}

// Keeps the median CPU time of each benchmark for the ratio table (CPU time,
// not wall time, so that other processes on a shared machine disturb the
// ratios less).
class MedianRecorder : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> ns_per_row;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
                double seconds =
                    r.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
                ns_per_row[r.run_name.function_name] = seconds * 1e9 / double(kRows);
            }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    auto reg = [](benchmark::internal::Benchmark* b) {
        b->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
    };
    reg(benchmark::RegisterBenchmark("scalar/add", BM_scalar<tandem_add>));
    reg(benchmark::RegisterBenchmark("scalar/sub", BM_scalar<tandem_sub>));
    reg(benchmark::RegisterBenchmark("scalar/mul", BM_scalar<tandem_mul>));
    reg(benchmark::RegisterBenchmark("scalar/div", BM_scalar<tandem_div>));
    for (int isa = 0; isa < 3; ++isa) {
        if (!tandem_isa_available(tandem_isa(isa))) continue;
        for (int op = 0; op < 4; ++op) {
            std::string name = std::string("rows/") + kOpName[op] + "/" + kIsaName[isa];
            reg(benchmark::RegisterBenchmark(name.c_str(), BM_rows, tandem_isa(isa),
                                             tandem_rows_op(op)));
        }
    }
    MedianRecorder rec;
    benchmark::RunSpecifiedBenchmarks(&rec);

    std::printf("\n%zu rows, median CPU ns per row; speed-up = scalar loop time / kernel time\n",
                kRows);
    for (int op = 0; op < 4; ++op) {
        auto s = rec.ns_per_row.find(std::string("scalar/") + kOpName[op]);
        if (s == rec.ns_per_row.end()) continue;
        std::printf("%s: scalar loop %.3f ns", kOpName[op], s->second);
        for (int isa = 0; isa < 3; ++isa) {
            std::string name = std::string("rows/") + kOpName[op] + "/" + kIsaName[isa];
            auto k = rec.ns_per_row.find(name);
            if (k == rec.ns_per_row.end()) continue;
            std::printf(", %s %.3f ns (%.2fx)", kIsaName[isa], k->second, s->second / k->second);
        }
        std::printf("\n");
    }
    benchmark::Shutdown();
    return 0;
}
