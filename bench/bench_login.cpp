// The login's cost: the program's Argon2id check of a password (the hash as stored, the
// cost new hashes get) against the same check at the library's interactive limits, in the
// same run. The ratio is the figure; the absolute time depends on the machine.
#include <benchmark/benchmark.h>
#include <sodium.h>

#include <QByteArray>
#include <chrono>

#include "accounts/password.h"

namespace {

const QString kPassword = QStringLiteral("superv-4521x");

QByteArray hashAt(unsigned long long ops, std::size_t memory) {
    accounts::SetHashCost(ops, memory);
    QByteArray h = accounts::HashPassword(kPassword);
    accounts::SetHashCost(accounts::kHashOps, accounts::kHashMemory);
    return h;
}

double secondsOf(const QByteArray& hash) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(accounts::VerifyPassword(hash, kPassword));
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each iteration checks the password at the program's cost (the time reported) and at the
// library's interactive limits (the baseline); "ratio" is the one over the other.
void BM_LoginCheck(benchmark::State& state) {
    static const QByteArray program = hashAt(accounts::kHashOps, accounts::kHashMemory);
    static const QByteArray interactive =
        hashAt(crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE);
    double ours = 0, baseline = 0;
    for (auto _ : state) {
        const double t = secondsOf(program);
        baseline += secondsOf(interactive);
        ours += t;
        state.SetIterationTime(t);
    }
    state.counters["ratio"] = baseline > 0 ? ours / baseline : 0;
    state.counters["interativo_ms"] = 1000 * baseline / double(state.iterations());
    state.counters["memoria_MiB"] = double(accounts::kHashMemory >> 20);
    state.counters["passadas"] = double(accounts::kHashOps);
}

}  // namespace

BENCHMARK(BM_LoginCheck)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

int main(int argc, char** argv) {
    if (sodium_init() < 0) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
