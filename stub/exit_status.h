// The exit statuses of the PreSetup program. When the setup program ran to its end, its own
// status is the program's; the values below say how a run ended without that.
#pragma once

namespace presetup {

constexpr int kExitSuccess = 0;
// Cancelled or closed before the setup program ended: Cancel, Close, end of input, Ctrl-C, a
// termination or hang-up signal.
constexpr int kExitCancelled = 1;
// The command line is wrong.
constexpr int kExitUsage = 2;
// The file is no installer, or its payload is damaged or unreadable, or its archives could not
// be copied into C:\temp ("File corrupted!"); nothing was expanded or started then.
constexpr int kExitDamaged = 3;
// The setup archive did not expand (twice), or --extract could not write into its directory.
constexpr int kExitExpansionFailed = 4;
// The setup program could not be started.
constexpr int kExitLaunchFailed = 5;
// Drive C has no usable root, so nothing could be written there.
constexpr int kExitDriveUnusable = 6;
// Another installer is working on the same drive C; this one wrote nothing.
constexpr int kExitAnotherInstaller = 7;
// The dialog's window could not be created (no display); nothing was written.
constexpr int kExitNoWindow = 8;

}  // namespace presetup
