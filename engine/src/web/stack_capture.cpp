#include "stack_capture.h"

#include <mutex>
#include <string>
#include <unordered_map>

#include <engine/stack_trace.h>

#include <emscripten.h>

// Stacks from the JavaScript engine: emscripten_get_callstack gives one line per frame,
// "    at NAME (LOCATION)". A frame's "address" is the number of its text in a table of the
// texts seen so far, so addresses stay cheap to capture and resolve the same way later.

namespace Engine {
namespace {

struct FrameTable {
    std::mutex mutex;
    std::unordered_map<std::string, std::uintptr_t> numbers;
    std::vector<StackFrame> frames{StackFrame{}};  // 0 is no frame
};

FrameTable& Table() {
    static FrameTable table;
    return table;
}

StackFrame ParseLine(const std::string& line) {
    StackFrame frame;
    std::size_t at = line.find("at ");
    if (at == std::string::npos) {
        return frame;
    }
    std::string rest = line.substr(at + 3);
    std::size_t open = rest.rfind(" (");
    frame.function = open == std::string::npos ? rest : rest.substr(0, open);
    if (open != std::string::npos && rest.back() == ')') {
        std::string location = rest.substr(open + 2, rest.size() - open - 3);
        std::size_t colon = location.rfind(':');
        frame.file = colon == std::string::npos ? location : location.substr(0, colon);
    }
    return frame;
}

}  // namespace

std::vector<std::uintptr_t> CaptureAddresses(int skip, int maxFrames) {
    int size = emscripten_get_callstack(EM_LOG_C_STACK, nullptr, 0);
    std::string text(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) {
        emscripten_get_callstack(EM_LOG_C_STACK, text.data(), size);
    }
    std::vector<std::uintptr_t> addresses;
    FrameTable& table = Table();
    std::lock_guard lock(table.mutex);
    int index = 0;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? text.size() : end + 1;
        if (line.find("at ") == std::string::npos || line.find("emscripten_get_callstack") != std::string::npos) {
            continue;
        }
        // This function and the JavaScript frames below it are not the caller's.
        if (line.find("CaptureAddresses") != std::string::npos || index++ < skip) {
            continue;
        }
        if (static_cast<int>(addresses.size()) >= maxFrames) {
            break;
        }
        auto [it, added] = table.numbers.emplace(line, table.frames.size());
        if (added) {
            StackFrame frame = ParseLine(line);
            frame.address = it->second;
            table.frames.push_back(std::move(frame));
        }
        addresses.push_back(it->second);
    }
    return addresses;
}

std::vector<StackFrame> detail::LookUpFrames(const std::vector<std::uintptr_t>& addresses) {
    std::vector<StackFrame> frames;
    FrameTable& table = Table();
    std::lock_guard lock(table.mutex);
    for (std::uintptr_t address : addresses) {
        frames.push_back(address < table.frames.size() ? table.frames[address] : StackFrame{});
        frames.back().address = address;
    }
    return frames;
}

}  // namespace Engine
