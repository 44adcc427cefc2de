#pragma once
#include <optional>
#include <string>
#include <vector>

// What the installer asks of the launcher, which writes Norvane.ini beside itself:
//   norvane.exe --write-ini URL LOCALEXE   sets "url" and "Local Exe" where given (not empty)
//   norvane.exe --keep-ini                 marks the file as kept by the upgrade under way
//   norvane.exe --remove-ini               removes the file on uninstall, unless marked kept
//   norvane.exe --grant-users              lets the Users group update the installation folder
//                                          (modules, shared files, Relatorio), not the launcher
// The exit status (64 for a malformed call), or nothing when the arguments ask for no such thing.
std::optional<int> RunInstallerCommand(const std::vector<std::string>& arguments,
                                       const std::string& programPath);

// What --grant-users sets (LocalFree each; null when it cannot be built): the installation
// folder's list, `existing` and the Users group's modify rights handed down to what comes into
// it; the launcher's own, alone: administrators and SYSTEM full, Users read and run.
struct _ACL; // the system's PACL, without windows.h in every includer
_ACL* InstallationFolderAcl(_ACL* existing);
_ACL* LauncherAcl();
