/*
 * Turns a recorded run into bytes and back, and moves those bytes to and from disk. Encode and
 * Decode walk the same fields in the same order, one through Writer and the other through Reader,
 * so a change to one needs the matching change to the other. Decode checks what it reads and
 * throws Error on the first value that does not fit. Write encodes into a temporary file and
 * renames it into place; Read gathers a file or pipe and hands it to Decode. CheckContent then
 * compares the run's content version with the one the caller passes.
 */
#include "game/flow/Replay.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include <engine/resources.h>
#include <engine/world.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Replay {
namespace {

constexpr char kMagic[8] = {'S', 'K', 'Y', 'R', 'E', 'P', 'L', 'Y'};
// Decode accepts this number alone, so raise it whenever the order or width of a field changes; a
// file with another layout is then refused instead of misread.
constexpr std::uint32_t kFormatVersion = 1;
// A replay of a long session is a few megabytes; anything far past this is not one.
constexpr std::size_t kMaxFileBytes = 256u << 20;
// The most levels a run is asked to play (skyblast --levels).
constexpr std::uint32_t kMaxLevels = 100000;
// Applied to a length taken from the file, before a string is built from it.
constexpr std::size_t kMaxTextBytes = 256;
// One bit per action: a count of 4 gives 15. Each mask travels as a single byte, so the format has
// room for eight actions at most.
constexpr std::uint32_t kActionMask = (1u << Engine::kActionCount) - 1;

class Writer {
public:
    void U8(std::uint8_t v) { bytes.push_back(v); }
    // Lowest byte first whatever the machine's own order: 0x01020304 is written as 04 03 02 01.
    void U32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        }
    }
    void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
    // Stores the bit pattern and not a rounded text, so a played-back value equals the recorded
    // one exactly.
    void F32(float v) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        U32(bits);
    }
    // A four-byte length, then the characters without a terminator: "1.2" takes seven bytes.
    void Text(const std::string& text) {
        U32(static_cast<std::uint32_t>(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
    }
    std::vector<std::uint8_t> bytes;
};

// A cursor over bytes it does not own. Each read calls Need before it moves the cursor, so the
// position never passes the end. The label passed along ends up in the error message.
class Reader {
public:
    explicit Reader(const std::vector<std::uint8_t>& b) : bytes(b) {}
    void Need(std::size_t n, const char* what) const {
        // Compares with what is left instead of adding n to the position: the sum could wrap for a
        // huge n, while the subtraction cannot, as the position stays within the size.
        if (bytes.size() - at < n) {
            throw Error(std::string("the replay ends inside ") + what);
        }
    }
    std::uint8_t U8(const char* what) {
        Need(1, what);
        return bytes[at++];
    }
    std::uint32_t U32(const char* what) {
        Need(4, what);
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            v |= static_cast<std::uint32_t>(bytes[at++]) << (8 * i);
        }
        return v;
    }
    std::int32_t I32(const char* what) { return static_cast<std::int32_t>(U32(what)); }
    float F32(const char* what) {
        std::uint32_t bits = U32(what);
        float v = 0;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    std::string Text(const char* what) {
        std::uint32_t n = U32(what);
        // The length is itself file data, so it is limited before it is used.
        if (n > kMaxTextBytes) {
            throw Error(std::string("the replay's ") + what + " is too long");
        }
        Need(n, what);
        std::string text(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                         bytes.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
        return text;
    }
    // Has no limit of its own; Need guarantees that the length fits in the remaining bytes before
    // the copy is allocated.
    std::vector<std::uint8_t> Bytes(const char* what) {
        std::uint32_t n = U32(what);
        Need(n, what);
        std::vector<std::uint8_t> out(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                      bytes.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
        return out;
    }
    bool AtEnd() const { return at == bytes.size(); }
    std::size_t Left() const { return bytes.size() - at; }

private:
    const std::vector<std::uint8_t>& bytes;
    std::size_t at = 0;
};

}  // namespace

// Checks nothing and never fails on odd values; the rules for a valid run are enforced in Decode.
std::vector<std::uint8_t> Encode(const Run& run) {
    Writer w;
    w.bytes.insert(w.bytes.end(), std::begin(kMagic), std::end(kMagic));
    w.U32(kFormatVersion);
    w.U32(run.seed);
    w.U32(run.levels);
    w.Text(run.contentVersion);
    w.U32(static_cast<std::uint32_t>(run.save.size()));
    w.bytes.insert(w.bytes.end(), run.save.begin(), run.save.end());
    w.U32(static_cast<std::uint32_t>(run.frames.size()));
    for (const Frame& frame : run.frames) {
        w.F32(frame.timeStep);
        const std::vector<Engine::Input::FingerState>& fingers = frame.input.fingers;
        // The count is one byte, so a longer list is cut to its first 255 entries. The loop stops
        // at the same limit; if the two differed, the reader would lose its place.
        w.U8(static_cast<std::uint8_t>(std::min<std::size_t>(fingers.size(), 255)));
        for (std::size_t i = 0; i < fingers.size() && i < 255; ++i) {
            const Engine::Input::FingerState& f = fingers[i];
            w.I32(f.fingerId);
            w.F32(f.position.x);
            w.F32(f.position.y);
            w.U8(f.down ? 1 : 0);
        }
        w.U8(static_cast<std::uint8_t>(frame.input.held & kActionMask));
        w.U8(static_cast<std::uint8_t>(frame.input.pressed & kActionMask));
        w.F32(frame.input.stick.x);
        w.F32(frame.input.stick.y);
        w.U8(static_cast<std::uint8_t>(std::min<std::size_t>(frame.choices.size(), 255)));
        for (std::size_t i = 0; i < frame.choices.size() && i < 255; ++i) {
            w.U8(static_cast<std::uint8_t>(frame.choices[i]));
        }
    }
    // The bytes are a member of a local object, which a plain return would copy; the move hands
    // the buffer over.
    return std::move(w.bytes);
}

Run Decode(const std::vector<std::uint8_t>& bytes) {
    // The size is tested first because memcmp reads all eight bytes.
    if (bytes.size() < sizeof kMagic || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
        throw Error("not a replay file");
    }
    std::vector<std::uint8_t> rest(bytes.begin() + sizeof kMagic, bytes.end());
    Reader r(rest);
    std::uint32_t version = r.U32("the header");
    if (version != kFormatVersion) {
        throw Error("replay format " + std::to_string(version) + " is not one this build reads");
    }
    Run run;
    run.seed = r.U32("the header");
    run.levels = r.U32("the header");
    run.contentVersion = r.Text("content version");
    run.save = r.Bytes("the starting save");
    // An empty frame takes 4 bytes of time step, 1 of finger count, 2 of key masks, 8 of stick and
    // 1 of choice count: 16 in all. With 40 bytes left, a count of 2 passes and 3 is refused.
    std::uint32_t count = r.U32("the frame count");
    // The smallest frame is sixteen bytes: a count that the file cannot hold is damage,
    // found before anything is allocated for it.
    if (count > r.Left() / 16) {
        throw Error("the replay's frame count is larger than the file");
    }
    run.frames.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        Frame frame;
        frame.timeStep = r.F32("a frame");
        // The accepted range is above 0 up to and including 1 second; NaN and infinity fall to the
        // first test.
        if (!std::isfinite(frame.timeStep) || frame.timeStep <= 0 || frame.timeStep > 1) {
            throw Error("frame " + std::to_string(i) + " has an impossible time step");
        }
        std::uint8_t fingers = r.U8("a frame");
        for (std::uint8_t k = 0; k < fingers; ++k) {
            Engine::Input::FingerState f;
            f.fingerId = r.I32("a finger");
            f.position.x = r.F32("a finger");
            f.position.y = r.F32("a finger");
            std::uint8_t down = r.U8("a finger");
            if (down > 1 || !std::isfinite(f.position.x) || !std::isfinite(f.position.y)) {
                throw Error("frame " + std::to_string(i) + " has a damaged finger");
            }
            f.down = down == 1;
            frame.input.fingers.push_back(f);
        }
        frame.input.held = r.U8("a frame");
        frame.input.pressed = r.U8("a frame");
        frame.input.stick.x = r.F32("a frame");
        frame.input.stick.y = r.F32("a frame");
        // Encode clears the bits outside the mask, so one that is set here means damage.
        if ((frame.input.held | frame.input.pressed) & ~kActionMask || !std::isfinite(frame.input.stick.x) ||
            !std::isfinite(frame.input.stick.y) || std::fabs(frame.input.stick.x) > 1 ||
            std::fabs(frame.input.stick.y) > 1) {
            throw Error("frame " + std::to_string(i) + " has damaged keys or stick");
        }
        std::uint8_t choices = r.U8("a frame");
        for (std::uint8_t k = 0; k < choices; ++k) {
            std::uint8_t c = r.U8("a choice");
            // A plain range test: it relies on the choices being numbered without gaps from Start
            // to BuyUpgrade. A choice added after the last one needs this bound moved.
            if (c < static_cast<std::uint8_t>(Choice::Start) || c > static_cast<std::uint8_t>(Choice::BuyUpgrade)) {
                throw Error("frame " + std::to_string(i) + " has an unknown choice");
            }
            frame.choices.push_back(static_cast<Choice>(c));
        }
        run.frames.push_back(std::move(frame));
    }
    if (!r.AtEnd()) {
        throw Error("the replay has bytes after its last frame");
    }
    // The level count decides how the replay ends, so it must be the one the frames were
    // played with: a watched run (0) has no autopilot choices, and an autopilot run of N
    // levels continues from a result screen at most N - 1 times.
    std::size_t choices = 0;
    std::size_t continues = 0;
    for (const Frame& frame : run.frames) {
        choices += frame.choices.size();
        continues += static_cast<std::size_t>(std::count(frame.choices.begin(), frame.choices.end(), Choice::Continue));
    }
    // With 3 levels, 2 continues pass and 3 are refused. The test for levels above 0 must come
    // before the subtraction, because 0 - 1 in unsigned arithmetic is 4294967295.
    if (run.levels > kMaxLevels || (run.levels == 0 && choices > 0) || (run.levels > 0 && continues > run.levels - 1)) {
        throw Error("the replay's level count " + std::to_string(run.levels) + " does not match its frames");
    }
    return run;
}

// The rename puts the whole file in place in one step, so a failed write leaves an earlier replay
// at that path untouched. The temporary name sits beside the target, which keeps both on one file
// system, and carries the process id so that two processes do not share it.
void Write(const Run& run, const std::string& path) {
    std::vector<std::uint8_t> bytes = Encode(run);
    std::string temporary = path + ".part-" + std::to_string(::getpid());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        // A failed open, write or flush leaves the stream in a failed state, so this one test
        // covers all three.
        if (!out) {
            std::remove(temporary.c_str());
            throw Error("cannot write the replay to " + path);
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        throw Error("cannot write the replay to " + path);
    }
}

Run Read(const std::string& path) {
    // Opened without waiting: a named pipe with no writer would block the open for ever.
    // A pipe is read to its end (a replay piped in); a device or a folder is refused.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        throw Error("cannot open the replay " + path + ": " + std::strerror(errno));
    }
    // Closes the descriptor on each way out, the throws included.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    // Asks about the open descriptor and not the path, so the answer concerns the very file that
    // is read. Waiting is switched back on afterwards: without it, a pipe whose writer is slow
    // would return EAGAIN, which the loop below treats as a failure.
    if (::fstat(fd, &info) != 0 || !(S_ISREG(info.st_mode) || S_ISFIFO(info.st_mode))) {
        throw Error("the replay " + path + " is not a file");
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[65536];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        // A signal interrupted the call before it delivered data, so it is repeated.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            throw Error("cannot read the replay " + path + ": " + std::strerror(errno));
        }
        if (got == 0) {
            break;
        }
        // Counted while reading, since a pipe does not tell its size in advance.
        if (bytes.size() + static_cast<std::size_t>(got) > kMaxFileBytes) {
            throw Error("the replay " + path + " is larger than any replay (" + std::to_string(kMaxFileBytes >> 20) +
                        " MiB)");
        }
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    // A pipe that no writer has opened also ends here, as its first read returns 0.
    if (bytes.empty()) {
        throw Error("the replay " + path + " is empty");
    }
    return Decode(bytes);
}

void CheckContent(const Run& run, const std::string& ours) {
    if (run.contentVersion != ours) {
        throw Error("the replay was recorded with content " + run.contentVersion + "; this build has content " + ours);
    }
}

std::string ContentVersion() {
    std::optional<std::string> text = Engine::Resources::LoadText(Engine::World::Current(), "ContentVersion");
    if (!text) {
        return "unknown";
    }
    std::string version = *text;
    // Line ends and spaces at the end are dropped, so "1.4 \r\n" compares equal to "1.4" in
    // CheckContent's exact test.
    while (!version.empty() && (version.back() == '\n' || version.back() == '\r' || version.back() == ' ')) {
        version.pop_back();
    }
    return version;
}

}  // namespace Replay
