#pragma once
#include "Configuration.h"

#include <functional>
#include <string>

// The vendor's support mailbox.
inline constexpr const char* SupportMailAddress = "suporte@norvane.com.br";
inline constexpr const char* RemoteSupportToolName = "TeamViewerQS_pt.exe";

// What the simple-mail service's result code means, in the user's message; "" for other codes.
std::string MailResultText(int code);

// Whether the support tool must be copied from `ASourceFolder` to `ADestFolder` (names joined
// as plain text): it exists centrally and is missing at the destination or differs from it at
// two-second resolution, unless the destination cannot be replaced now (a running tool on
// Windows). The destination copy is left in place: the copy replaces it only once it is whole,
// so a failed copy keeps a working tool.
bool PrepareSupportCopy(const std::string& ASourceFolder, const std::string& ADestFolder,
                        const std::string& AFile);

// Where the support tool comes from: the file server when "url" is set, as the modules do, else
// the shared folder of "Local Exe"; none when neither is set (nothing is looked for at "\").
enum class TSupportSource { None, Folder, Server };
TSupportSource SupportSourceOf(const TLauncherConfiguration& AConfig);

// Brings the support tool into `ADestFolder` (the installation's own folder) on the calling
// thread: with keys, only as the signed manifest lists it (a refused tool raises, and the old one
// stays); a source that cannot be reached is logged and keeps the old tool. `AProgress` hears how
// far the copy or download is, in thousandths.
void CopySupportTool(const TLauncherConfiguration& AConfig, const std::string& ADestFolder,
                     const std::string& AFile, const std::function<void(int)>& AProgress);
