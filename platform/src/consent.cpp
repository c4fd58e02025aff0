/*
 * Obtains a yes-or-no consent answer and reports it to the game from the frame loop.
 * showGDPRDialog picks the source of the answer, Answer stores it in a file and puts a message in
 * the shared inbox, and the bridge component's OnFrame hands each message to the named object,
 * where SendMessage raises onGDPRAgreeEvent. The inbox lets an answer arrive at any moment while
 * listeners still run within a frame. Initialize sets up the component; until one exists, answers
 * wait in the inbox.
 */
#include <algorithm>
#include <cctype>
#include <mutex>
#include <vector>

#include <engine/files.h>
#include <engine/game_object.h>
#include <engine/object.h>
#include <engine/paths.h>
#include <engine/platform_log.h>
#include <engine/scene.h>
#include <engine/statics.h>
#include <platform/consent.h>

namespace Platform {
namespace {

struct Message {
    std::string receiver;
    std::string method;
    std::string text;
};

struct State {
    std::mutex mutex;
    std::optional<bool> commandLine;
    Consent::DialogPresenter presenter;
    std::vector<Message> inbox;  // delivered at the bridge's next frame
    int requests = 0;
};

State& GetState() {
    static State state;
    return state;
}

Engine::Ref<TesselGDPRUtils>& InstanceRef() {
    static Engine::Ref<TesselGDPRUtils> instance;
    return instance;
}

// A failed write costs only the memory of the answer: a warning is logged and Answer still queues
// the message.
void Remember(bool answer) {
    try {
        Engine::Files::WriteAllText(Consent::RememberedAnswerPath(), answer ? "True\n" : "False\n");
    } catch (const std::exception& e) {
        Engine::PlatformLog::Write(Engine::LogCategory::Warning, std::string("Consent answer not kept: ") + e.what());
    }
}

void Answer(const std::string& receiver, bool answer) {
    Remember(answer);
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    state.inbox.push_back({receiver, "onGDPRAgree", answer ? "True" : "False"});
}

std::string Trimmed(std::string text) {
    // The parameter is unsigned char because std::isspace is undefined for negative character
    // values.
    auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    text.erase(text.begin(), std::find_if_not(text.begin(), text.end(), blank));
    // base() of the reverse search points just past the last non-blank character, so "True\n"
    // becomes "True". Text made of blanks only is already empty by now.
    text.erase(std::find_if_not(text.rbegin(), text.rend(), blank).base(), text.end());
    return text;
}

std::optional<bool> ParseBool(const std::string& text) {
    std::string lower = Trimmed(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower == "true") {
        return true;
    }
    if (lower == "false") {
        return false;
    }
    return std::nullopt;
}

}  // namespace

// Calls after the first change nothing while the instance exists. An object of that name is reused
// if there is one, and GetOrAddComponent keeps it from carrying two bridges.
void TesselGDPRUtils::Initialize() {
    if (InstanceRef()) {
        return;
    }
    Engine::GameObject* object = Engine::FindGameObject(kObjectName);
    if (!object) {
        object = &Engine::CreateGameObject(kObjectName);
    }
    Engine::SurviveSceneChange(*object);
    InstanceRef() = Engine::Ref<TesselGDPRUtils>(object->GetOrAddComponent<TesselGDPRUtils>());
}

TesselGDPRUtils* TesselGDPRUtils::Instance() { return InstanceRef().Get(); }

Signal<bool>& TesselGDPRUtils::onGDPRAgreeEvent() {
    static Signal<bool> event;
    return event;
}

void TesselGDPRUtils::OnCreated() { SetFrameHooks(Engine::kFrameHook); }

// The command line wins, then a remembered yes; a remembered no counts only without a presenter.
// Failing those the presenter asks, and with no presenter the answer is yes. So a stored "False"
// leads to a new dialog where there is a presenter and to a refusal where there is none.
void TesselGDPRUtils::showGDPRDialog(const std::string& msgReceiverName) {
    State& state = GetState();
    std::optional<bool> decided;
    Consent::DialogPresenter presenter;
    {
        std::lock_guard lock(state.mutex);
        ++state.requests;
        decided = state.commandLine;
        // Copied out so that it is called without the lock: a presenter that answers at once comes
        // back through Answer, which takes the same non-recursive mutex.
        presenter = state.presenter;
    }
    if (!decided) {
        // A player who refused last time is asked again when there is a dialog to ask with.
        std::optional<bool> remembered = Consent::RememberedAnswer();
        if (remembered && (*remembered || !presenter)) {
            decided = remembered;
        }
    }
    if (decided) {
        Answer(msgReceiverName, *decided);
    } else if (presenter) {
        presenter([msgReceiverName](bool answer) { Answer(msgReceiverName, answer); });
    } else {
        Answer(msgReceiverName, true);
    }
}

void TesselGDPRUtils::SendMessage(const std::string& method, const std::string& text) {
    if (method != "onGDPRAgree") {
        return;
    }
    std::optional<bool> agreed = ParseBool(text);
    if (!agreed) {
        Engine::PlatformLog::Write(Engine::LogCategory::Warning, "onGDPRAgree: not a boolean: " + text);
        return;
    }
    onGDPRAgreeEvent().Emit(*agreed);
}

void TesselGDPRUtils::OnFrame() {
    std::vector<Message> messages;
    {
        State& state = GetState();
        std::lock_guard lock(state.mutex);
        // Swapped out so that listeners run unlocked and may ask again; an answer queued meanwhile
        // waits for a later frame.
        messages.swap(state.inbox);
    }
    for (const Message& message : messages) {
        Engine::GameObject* receiver = Engine::FindGameObject(message.receiver);
        if (TesselGDPRUtils* bridge = receiver ? receiver->GetComponent<TesselGDPRUtils>() : nullptr) {
            bridge->SendMessage(message.method, message.text);
        } else {
            // The message is dropped, not kept for a receiver that appears later.
            Engine::PlatformLog::Write(Engine::LogCategory::Warning, "No receiver for " + message.method);
        }
    }
}

namespace Consent {

void SetCommandLineAnswer(std::optional<bool> answer) {
    std::lock_guard lock(GetState().mutex);
    GetState().commandLine = answer;
}

std::string RememberedAnswerPath() { return Engine::Paths::PersistentDataPath() + "/consent.txt"; }

std::optional<bool> RememberedAnswer() {
    try {
        std::string path = RememberedAnswerPath();
        if (Engine::Files::Exists(path)) {
            return ParseBool(Engine::Files::ReadAllText(path));
        }
    } catch (const std::exception&) {
        // An unreadable file counts as no answer: the player is asked again.
    }
    return std::nullopt;
}

void SetDialogPresenter(DialogPresenter presenter) {
    std::lock_guard lock(GetState().mutex);
    GetState().presenter = std::move(presenter);
}

// Counts each showGDPRDialog call, also those answered without a dialog.
int DialogRequests() {
    std::lock_guard lock(GetState().mutex);
    return GetState().requests;
}

// The answer file is left alone, so a remembered answer outlives this reset.
void ResetForTests() {
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    state.commandLine.reset();
    state.presenter = nullptr;
    state.inbox.clear();
    state.requests = 0;
    InstanceRef().Reset();
    TesselGDPRUtils::onGDPRAgreeEvent().Clear();
}

}  // namespace Consent
}  // namespace Platform

namespace {
// Back to the start-up state with every other process-wide holder (Engine::Statics).
const Engine::Statics::ResetHook kResetHook{"Platform::Consent", Engine::Statics::ResetRank::Services,
                                            &Platform::Consent::ResetForTests};
}  // namespace
