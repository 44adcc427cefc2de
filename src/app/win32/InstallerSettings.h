#pragma once
#include <optional>
#include <string>
#include <vector>

// What the installer asks of the launcher, which keeps Norvane.ini beside itself:
//   norvane.exe --write-ini PROPERTY=value| ...   sets or clears the keys the package's properties
//                                                 name (PackageSettings.h), in the file's own
//                                                 encoding; PREVIOUS=folder| brings the file
//                                                 along from where an older package put it
//   norvane.exe --keep-ini       marks the file as kept by the upgrade under way
//   norvane.exe --remove-ini     removes the file on uninstall when the package created it
//                                (unless marked kept); one IT had there before stays
//   norvane.exe --grant-users    lets the Users group update the installation folder
//                                (modules, shared files, Relatorio), not the launcher: the
//                                per-user form
//   norvane.exe --secure-for-service
//                                lets only the update service write the installation folder;
//                                the programs and Norvane.ini stay the administrators'
//                                (Norvane.ini made empty when there is none); then starts the
//                                service and waits until it runs
// The exit status (64 for a malformed call), or nothing when the arguments ask for no such thing.
// Which file the package created is noted under HKLM\`recordKey`.
inline constexpr wchar_t PackageRecordKey[] = L"Software\\Norvane\\Launcher";
std::optional<int> RunInstallerCommand(const std::vector<std::string>& arguments,
                                       const std::string& programPath,
                                       const wchar_t* recordKey = PackageRecordKey);

// What --grant-users sets (LocalFree each; null when it cannot be built): the installation
// folder's list, `existing` and the Users group's modify rights handed down to what comes into
// it; the launcher's own, alone: administrators and SYSTEM full, Users read and run.
struct _ACL; // the system's PACL, without windows.h in every includer
_ACL* InstallationFolderAcl(_ACL* existing);
_ACL* LauncherAcl();

// The update service, as the package installs it beside the launcher.
inline constexpr const char* UpdateServiceName = "NorvaneUpdate";
inline constexpr const char* UpdateServiceProgram = "norvane-service.exe";
// The SID Windows gives service `serviceName` ("NT SERVICE\name"): S-1-5-80 and the SHA-1 of
// the name upper-cased in UTF-16LE, as five little-endian words; "" when it cannot hash.
std::string ServiceSid(const std::string& serviceName);
// What --secure-for-service sets on the folder (LocalFree it): administrators and SYSTEM full,
// Users read and run, the service modify, an owner no more than reading the list, all handed down
// to what comes into it.
_ACL* ServiceFolderAcl(const std::string& serviceSid);
