#pragma once
// The publisher's consent bridge and its platform side: the data-protection dialog.
//
// The game calls TesselGDPRUtils::Initialize(), subscribes to onGDPRAgreeEvent and calls
// showGDPRDialog with the name of the scene object that is to receive the answer. The
// answer arrives there, one frame later, as the message onGDPRAgree("True"/"False").
// Which answer: the one given on the command line (--consent), else the one remembered
// from an earlier run (in the persistent folder; in a window only a "yes", so that a
// player who refused is asked again), else the dialog's (in a window), else yes. Every
// answer given is remembered.

#include <functional>
#include <optional>
#include <string>

#include <engine/component.h>
#include <platform/signal.h>

namespace Platform {

class TesselGDPRUtils : public Engine::Component {
public:
    static constexpr const char* kObjectName = "TesselGDPRUtils";

    // Makes sure a scene object carrying the bridge exists; afterwards Instance() is it.
    static void Initialize();
    static TesselGDPRUtils* Instance();
    static Signal<bool>& onGDPRAgreeEvent();

    void showGDPRDialog(const std::string& msgReceiverName);
    // A message from the platform side; "onGDPRAgree" raises the event with its text
    // read as a boolean (any case); other messages and texts are ignored.
    void SendMessage(const std::string& method, const std::string& text);

    void OnCreated() override;
    void OnFrame() override;
};

namespace Consent {
// The answer given on the command line, or none.
void SetCommandLineAnswer(std::optional<bool> answer);
// The remembered answer of an earlier run, if any.
std::optional<bool> RememberedAnswer();
// The file that keeps it.
std::string RememberedAnswerPath();
// A window installs what shows the dialog: it calls `answer` once the player chose.
using DialogPresenter = std::function<void(std::function<void(bool)> answer)>;
void SetDialogPresenter(DialogPresenter presenter);
// How many times the platform side was asked to show the dialog.
int DialogRequests();
void ResetForTests();
}  // namespace Consent

}  // namespace Platform
