#pragma once
// What the platform shows in a window above the game: the consent dialog and the
// full-screen ads of the ad network simulator (with close and click-through buttons).
// Headless runs do without: consent is answered from the command line and ads end by
// themselves after their time.

namespace Platform {

// Installs the consent dialog presenter and the ad overlay; call once after the
// presentation components are registered, in windowed runs only.
void InstallWindowOverlays();

}  // namespace Platform
