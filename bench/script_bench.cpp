// The serializer against libprotobuf's generated code for the same message, in the same
// run: a script object written by the builders (BM_WireWrite) and rebuilt from its bytes
// (BM_WireRead) through the class's compiled codec, the same through the reflective walk
// (BM_WireWriteReflective, BM_WireReadReflective), next to the generated
// SerializeToString / ParseFromString.

#include <corvantis/net/ProtoBuilders.h>
#include <corvantis/script/CodeTool.h>
#include <corvantis/script/Reflect.h>

#include <benchmark/benchmark.h>

#ifdef SKYBLAST_HAVE_PROTOBUF
#include "script_bench.pb.h"
#endif

namespace {

using Corvantis::Script::List;
using Corvantis::Script::ScriptClass;

// Compares ways to turn one nested message into bytes and back: the script serializer by its
// compiled and its reflective path, and libprotobuf when the build has it. Tool() registers the
// two script classes once, Sample() supplies the values, and the WireWrite and WireRead helpers
// take the path as a parameter so that both paths run the same loop. The protobuf message is
// filled from Sample() too, which keeps the contents equal.
struct BenchLeaf : ScriptClass<BenchLeaf> {
    std::int32_t id = 0;
    std::string name;
};

// Mixes number types, a string, a flag, a nested object, a list of numbers and a list of objects,
// so that one message covers these kinds of field.
struct BenchMessage : ScriptClass<BenchMessage> {
    std::int32_t id = 0;
    std::string name;
    double score = 0;
    float speed = 0;
    std::int64_t stamp = 0;
    bool alive = false;
    std::shared_ptr<BenchLeaf> pos;
    std::shared_ptr<List<std::int32_t>> items;
    std::shared_ptr<List<std::shared_ptr<BenchLeaf>>> children;
};

// Hands out one shared tool. The module is declared before the tool, so it is constructed first
// and destroyed last.
Corvantis::CodeTool_SYS& Tool() {
    static Corvantis::Script::Module module("Bench.Serializer");
    static Corvantis::CodeTool_SYS tool;
    // A static initialised by a lambda runs its body once, on the first call; later calls skip
    // straight to the return.
    static bool ready = [] {
        using Corvantis::Script::DefineClass;
        // The "B" given here and the class name form "B.BenchMessage", the name WireRead asks for;
        // the two must stay in step.
        DefineClass<BenchLeaf>(module, "B", "BenchLeaf").Field("id", &BenchLeaf::id).Field("name", &BenchLeaf::name);
        DefineClass<BenchMessage>(module, "B", "BenchMessage")
            .Field("id", &BenchMessage::id)
            .Field("name", &BenchMessage::name)
            .Field("score", &BenchMessage::score)
            .Field("speed", &BenchMessage::speed)
            .Field("stamp", &BenchMessage::stamp)
            .Field("alive", &BenchMessage::alive)
            .Field("pos", &BenchMessage::pos)
            .Field("items", &BenchMessage::items)
            .Field("children", &BenchMessage::children);
        // Comes after both classes are defined in the module, so the tool is given a filled
        // module.
        tool.AddAssembly(module);
        return true;
    }();
    (void)ready;
    return tool;
}

std::shared_ptr<BenchLeaf> Leaf(std::int32_t id, const char* name) {
    auto leaf = std::make_shared<BenchLeaf>();
    leaf->id = id;
    leaf->name = name;
    return leaf;
}

// Builds a new object on each call, with the pointer fields set, so callers share nothing.
std::shared_ptr<BenchMessage> Sample() {
    auto m = std::make_shared<BenchMessage>();
    m->id = 123456;
    m->name = "player-one";
    m->score = 98765.25;
    m->speed = 3.5f;
    m->stamp = -1234567890123;
    m->alive = true;
    m->pos = Leaf(7, "origin");
    m->items = std::make_shared<List<std::int32_t>>();
    for (std::int32_t i = 0; i < 10; ++i) {
        // Runs from -1000 to 1700 in steps of 300, so the first four numbers are negative and the
        // rest positive.
        m->items->Items.push_back(i * 300 - 1000);
    }
    m->children = std::make_shared<List<std::shared_ptr<BenchLeaf>>>();
    m->children->Items = {Leaf(1, "wing"), Leaf(2, "tail"), Leaf(3, "nose")};
    return m;
}

using Corvantis::ProtoCSLS::CodecPath;

void WireWrite(benchmark::State& state, CodecPath path) {
    auto message = Sample();
    Corvantis::CodeTool_SYS& tool = Tool();
    for (auto _ : state) {
        // Constructing the writer is the encoding step: nothing else is called before the result
        // is read. The message and the tool are made outside the loop and do not count.
        Corvantis::ProtoCSLS::ProtoBufferWriterBuilderCSLS writer(&tool, message, path);
        benchmark::DoNotOptimize(writer.Written().data());
    }
}

void WireRead(benchmark::State& state, CodecPath path) {
    Corvantis::CodeTool_SYS& tool = Tool();
    // The input is written once, without naming a path, so both read benchmarks decode bytes made
    // the same way.
    Corvantis::Script::Bytes bytes = *Corvantis::ProtoCSLS::ProtoBufferWriterBuilderCSLS(&tool, Sample()).GetBuffer();
    for (auto _ : state) {
        // Looks the class up by name and returns a new object in each iteration, so allocating the
        // fields is part of the time.
        auto obj = Corvantis::ProtoCSLS::ProtoBufferReaderBuilderCSLS::GetCSLEObject(
            &tool, bytes, static_cast<std::int64_t>(bytes.size()), "B.BenchMessage", path);
        benchmark::DoNotOptimize(obj.get());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_WireWrite(benchmark::State& state) { WireWrite(state, CodecPath::Compiled); }
BENCHMARK(BM_WireWrite);
void BM_WireRead(benchmark::State& state) { WireRead(state, CodecPath::Compiled); }
BENCHMARK(BM_WireRead);
void BM_WireWriteReflective(benchmark::State& state) { WireWrite(state, CodecPath::Reflective); }
BENCHMARK(BM_WireWriteReflective);
void BM_WireReadReflective(benchmark::State& state) { WireRead(state, CodecPath::Reflective); }
BENCHMARK(BM_WireReadReflective);

#ifdef SKYBLAST_HAVE_PROTOBUF

// Copies field by field from the script object. The first mutable_pos call creates the nested
// message and the second returns the same one.
skyblast::bench::BenchMessage ProtoSample() {
    skyblast::bench::BenchMessage m;
    auto s = Sample();
    m.set_id(s->id);
    m.set_name(s->name);
    m.set_score(s->score);
    m.set_speed(s->speed);
    m.set_stamp(s->stamp);
    m.set_alive(s->alive);
    m.mutable_pos()->set_id(s->pos->id);
    m.mutable_pos()->set_name(s->pos->name);
    for (std::int32_t item : s->items->Items) {
        m.add_items(item);
    }
    for (const auto& child : s->children->Items) {
        auto* leaf = m.add_children();
        leaf->set_id(child->id);
        leaf->set_name(child->name);
    }
    return m;
}

void BM_ProtobufWrite(benchmark::State& state) {
    skyblast::bench::BenchMessage message = ProtoSample();
    std::string out;
    for (auto _ : state) {
        // Clearing keeps the string's storage, so later iterations mostly reuse memory, while
        // WireWrite makes a new writer each time.
        out.clear();
        message.SerializeToString(&out);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_ProtobufWrite);

void BM_ProtobufRead(benchmark::State& state) {
    std::string bytes = ProtoSample().SerializeAsString();
    for (auto _ : state) {
        // A new message per iteration, so no memory is carried over from the last parse, just as
        // WireRead builds a new object.
        skyblast::bench::BenchMessage message;
        message.ParseFromString(bytes);
        benchmark::DoNotOptimize(&message);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ProtobufRead);

#endif

}  // namespace
