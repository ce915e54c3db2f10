/*
 * Measures the engine's frame loop and its delivery of a message by name, using small components
 * that only count what reaches them. Objects, components and tasks are built outside the timed
 * loops, and the frame benchmark also runs two frames first, so what is timed is the repeated work
 * alone.
 */
#include "platform/engine/Engine.h"
#include "platform/engine/TypeBuilder.h"

#include <benchmark/benchmark.h>

namespace {

class Ticker : public engine::ComponentOf<Ticker> {
public:
    static constexpr std::string_view kTypeName = "Ticker";
    static void Describe(engine::TypeBuilder<Ticker>& t) { t.Method("Ping", &Ticker::Ping); }
    void Ping() { ++pings; }
    long ticks = 0;
    long pings = 0;

protected:
    void OnFrame() override { ++ticks; }
};

class Quiet : public engine::ComponentOf<Quiet> {
public:
    static constexpr std::string_view kTypeName = "Quiet";
};

// Never finishes by itself: each resume adds one step and hands control back until the next frame.
// The counter belongs to the caller and must stay alive for as long as the task can be resumed.
engine::FrameTask EveryFrame(long* steps) {
    for (;;) {
        ++*steps;
        co_await engine::NextFrame();
    }
}

// The per-frame cost of the loop with 10,000 components (1,000 objects of 10) and 1,000
// frame tasks that each wait one frame.
void BM_FrameLoop(benchmark::State& state) {
    engine::Engine e(engine::EngineConfig{});
    const int objects = 1000;
    const int componentsPerObject = 10;
    long steps = 0;
    std::vector<Ticker*> owners;
    for (int i = 0; i < objects; ++i) {
        auto& object = e.CreateObject("Object" + std::to_string(i));
        for (int c = 0; c < componentsPerObject; ++c) {
            owners.push_back(&object.AddComponent<Ticker>());
        }
    }
    // Tasks go to the components in the order these were added, wrapping round when there are more
    // tasks than components. With 1,000 tasks the first 1,000 components get one each, which are
    // those of the first 100 objects.
    for (int i = 0; i < static_cast<int>(state.range(0)); ++i) {
        owners[static_cast<std::size_t>(i) % owners.size()]->StartTask(EveryFrame(&steps));
    }
    e.RunFrames(2);
    for (auto _ : state) {
        e.RunFrame();
    }
    benchmark::DoNotOptimize(steps);
    state.counters["components"] = static_cast<double>(e.LiveComponentCount());
    state.counters["tasks"] = static_cast<double>(e.Tasks().RunningCount());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FrameLoop)->Arg(1000)->Unit(benchmark::kMicrosecond);

// One named message to an object with four components, one of which handles it.
void BM_NamedMessage(benchmark::State& state) {
    engine::Engine e(engine::EngineConfig{});
    auto& object = e.CreateObject("Screen");
    object.AddComponent<Quiet>();
    object.AddComponent<Quiet>();
    object.AddComponent<Quiet>();
    auto& receiver = object.AddComponent<Ticker>();
    for (auto _ : state) {
        e.SendMessage(object, "Ping");
    }
    benchmark::DoNotOptimize(receiver.pings);
}
BENCHMARK(BM_NamedMessage)->Unit(benchmark::kNanosecond);

} // namespace
