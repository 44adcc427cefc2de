#pragma once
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

// Brings the support tool from `ASourceFolder` into `ADestFolder` on the calling thread, as the
// launcher's copy does: with keys, only as the signed manifest lists it (a mismatch raises
// EContentMismatch, and the old tool stays); any other failure is logged and keeps the old tool.
// `AProgress` hears how far the copy is, in thousandths.
void CopySupportTool(const std::string& ASourceFolder, const std::string& ADestFolder,
                     const std::string& AFile, const std::string& ALocalPath,
                     const std::string& AKeys, const std::string& AInstallation,
                     const std::function<void(int)>& AProgress);
