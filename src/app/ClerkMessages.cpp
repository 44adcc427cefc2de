/*
 * Turns failure reasons into notices for the clerk, in Portuguese, and into log lines. A fixed
 * catalogue, kept in the order of TClerkMessage, pairs each message with a text saying what
 * happened (with at most one %s) and a text saying what to do. A parallel list gives each message
 * a name for the log. NoticeForFailure searches the reason for known phrases in a fixed order,
 * without regard to case, and the first that fits picks the message while the reason itself rides
 * along as the detail. A TClerkNotice then renders either as dialog text or as one log line.
 */
#include "ClerkMessages.h"

#include "DateTime.h"
#include "Errors.h"
#include "SignedManifest.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>

namespace {
using enum TClerkMessage;

// Shared by two entries whose reader is sent to IT support with the detail shown below the
// message.
constexpr const char* CallIT = "Se o problema continuar, chame o suporte de TI e leia para ele o "
                               "detalhe abaixo.";

// Entry i must carry the enumeration value i, because ClerkText indexes by that value; InOrder
// below stops the build otherwise. A What text may hold one %s, filled from the notice's argument.
constexpr std::array<TClerkText, 22> Catalogue{{
    {NotConfigured, "O arquivo %s n\u00e3o indica a instala\u00e7\u00e3o central.",
     "Informe na se\u00e7\u00e3o [Servidor] a chave \"Local Exe\" (a pasta compartilhada) ou a "
     "chave \"url\" (o servidor de arquivos)."},
    {CentralFolderMissing, "A pasta central da instala\u00e7\u00e3o n\u00e3o foi encontrada.",
     "Verifique se o computador est\u00e1 ligado \u00e0 rede e tente de novo. Se o problema "
     "continuar, chame o suporte de TI."},
    {ServerUnreachable, "N\u00e3o foi poss\u00edvel falar com o servidor de atualiza\u00e7\u00e3o.",
     "Verifique se o computador est\u00e1 ligado \u00e0 rede e tente de novo em alguns minutos. "
     "Se o problema continuar, chame o suporte de TI."},
    {ServerRefused, "O servidor de atualiza\u00e7\u00e3o recusou o pedido.", CallIT},
    {ServerTooSlow, "A rede est\u00e1 lenta demais e a atualiza\u00e7\u00e3o foi interrompida.",
     "Tente de novo em alguns minutos. Se o problema continuar, chame o suporte de TI."},
    {ManifestExpired, "A assinatura da instala\u00e7\u00e3o central venceu em %s.",
     "Nenhum arquivo foi trocado. Chame o suporte de TI: a instala\u00e7\u00e3o central precisa "
     "ser assinada de novo."},
    {NotVerified,
     "N\u00e3o foi poss\u00edvel confirmar que a instala\u00e7\u00e3o central \u00e9 a "
     "aut\u00eantica.",
     "Nenhum arquivo foi trocado. Chame o suporte de TI."},
    {FileRefused,
     "Um arquivo da instala\u00e7\u00e3o central n\u00e3o confere com a vers\u00e3o assinada e "
     "foi recusado.",
     "O arquivo pode ter sido alterado. Chame o suporte de TI."},
    {DiskFull, "O disco deste computador est\u00e1 cheio.",
     "Apague arquivos que n\u00e3o usa mais ou chame o suporte de TI."},
    {FileInUse, "Um arquivo do m\u00f3dulo est\u00e1 aberto em outro programa.",
     "Feche o m\u00f3dulo e tente de novo."},
    {AccessDenied, "Este computador n\u00e3o permitiu gravar na pasta do sistema.",
     "Chame o suporte de TI."},
    {ServiceStopped, "O servi\u00e7o de atualiza\u00e7\u00e3o deste computador n\u00e3o respondeu.",
     "Reinicie o computador. Se o problema continuar, chame o suporte de TI."},
    {DuplicateNames,
     "A instala\u00e7\u00e3o central tem dois arquivos com o mesmo nome, um em mai\u00fasculas e "
     "outro em min\u00fasculas.",
     "Chame o suporte de TI."},
    {NotInCentral, "Este m\u00f3dulo n\u00e3o existe na instala\u00e7\u00e3o central.",
     "Chame o suporte de TI."},
    {Unexpected, "Ocorreu um erro inesperado.", CallIT},
    {InstalledCopyStarted,
     "A instala\u00e7\u00e3o central n\u00e3o p\u00f4de ser consultada: o m\u00f3dulo foi aberto "
     "na vers\u00e3o j\u00e1 instalada neste computador.\r\nMotivo: %s",
     "Pode trabalhar normalmente. Se o aviso se repetir, chame o suporte de TI."},
    {PageNotOpened, "N\u00e3o foi poss\u00edvel abrir a p\u00e1gina %s.",
     "Verifique se h\u00e1 um navegador instalado. Se o problema continuar, chame o suporte de "
     "TI."},
    {NoMailProgram, "Nenhum programa de e-mail est\u00e1 configurado neste computador.",
     "Escreva para suporte@norvane.com.br de outro computador ou chame o suporte de TI."},
    {MailNotSent, "A mensagem para o suporte n\u00e3o foi aberta.",
     "Tente de novo ou escreva para suporte@norvane.com.br."},
    {SupportNotConfigured, "O acesso remoto n\u00e3o est\u00e1 configurado neste computador.",
     "Chame o suporte por telefone. O arquivo Norvane.ini n\u00e3o indica de onde trazer a "
     "ferramenta de acesso remoto."},
    {SupportToolMissing, "A ferramenta de acesso remoto n\u00e3o foi encontrada.",
     "Chame o suporte por telefone."},
    {SupportToolNotStarted, "A ferramenta de acesso remoto n\u00e3o p\u00f4de ser aberta.",
     "Chame o suporte por telefone."},
}};

// Log names, one per message in the same order; InOrder checks only that there are as many of them
// as entries.
constexpr std::array<const char*, 22> Names{"not-configured",
                                            "central-folder-missing",
                                            "server-unreachable",
                                            "server-refused",
                                            "server-too-slow",
                                            "manifest-expired",
                                            "not-verified",
                                            "file-refused",
                                            "disk-full",
                                            "file-in-use",
                                            "access-denied",
                                            "service-stopped",
                                            "duplicate-names",
                                            "not-in-central",
                                            "unexpected",
                                            "installed-copy-started",
                                            "page-not-opened",
                                            "no-mail-program",
                                            "mail-not-sent",
                                            "support-not-configured",
                                            "support-tool-missing",
                                            "support-tool-not-started"};

// Evaluated at compile time: false when any entry sits at an index other than its message's value,
// or when the name list differs in length.
constexpr bool InOrder() {
  for (std::size_t index = 0; index < Catalogue.size(); ++index)
    if (static_cast<std::size_t>(Catalogue[index].Message) != index)
      return false;
  return Names.size() == Catalogue.size();
}
static_assert(InOrder(), "the catalogue follows the enumeration");

// A substring search that ignores letter case byte by byte through std::tolower, so a match does
// not depend on how a library or system capitalised its message.
bool Has(std::string_view text, std::string_view phrase) {
  return std::search(text.begin(), text.end(), phrase.begin(), phrase.end(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) ==
                  std::tolower(static_cast<unsigned char>(b));
         }) != text.end();
}

// Only the first %s is replaced, and the argument goes in as it is, so a '%' inside it is kept; a
// format without %s comes back unchanged.
std::string Filled(const char* AFormat, const std::string& AArgument) {
  std::string text = AFormat;
  if (const auto at = text.find("%s"); at != std::string::npos)
    text.replace(at, 2, AArgument);
  return text;
}

// The expiry instant of "the signed manifest expired at 2027-01-11T20:15:10Z".
std::optional<std::int64_t> ExpiryIn(std::string_view AReason) {
  constexpr std::string_view marker = "expired at ";
  const auto at = AReason.find(marker);
  if (at == std::string_view::npos)
    return std::nullopt;
  return ParseUtcInstant(AReason.substr(at + marker.size(), 20));
}
} // namespace

// std::array::at throws std::out_of_range for a value beyond the catalogue instead of reading past
// its end.
const TClerkText& ClerkText(TClerkMessage AMessage) {
  return Catalogue.at(static_cast<std::size_t>(AMessage));
}

std::span<const TClerkText> ClerkCatalogue() {
  return {Catalogue.data(), Catalogue.size()};
}

const char* ClerkMessageName(TClerkMessage AMessage) {
  return Names.at(static_cast<std::size_t>(AMessage));
}

std::string TClerkNotice::What() const {
  return Filled(ClerkText(Message).What, Argument);
}

// Dialog text with Windows line ends: what happened, then what to do, then the detail after a
// blank line and the log's path on its own line, each of the last two only when given.
std::string TClerkNotice::Text(std::string_view ALogPath) const {
  const TClerkText& entry = ClerkText(Message);
  std::string text = What() + "\r\n" + entry.ToDo;
  if (!Detail.empty())
    text += "\r\n\r\nDetalhe: " + Detail;
  if (!ALogPath.empty())
    text += "\r\nRegistro: " + std::string(ALogPath);
  return text;
}

// One line for the log in the form name (argument): detail, with each optional part left out when
// empty, e.g. "disk-full: No space left on device".
std::string TClerkNotice::LogLine() const {
  std::string line = ClerkMessageName(Message);
  if (!Argument.empty())
    line += " (" + Argument + ")";
  if (!Detail.empty())
    line += ": " + Detail;
  return line;
}

// Local time as day/month/year hours:minutes, with two digits for each field and four for the
// year, and no seconds.
std::string LocalDateTimeText(std::int64_t AUnixSeconds) {
  const platform::DateTimeParts parts =
      platform::DecodeDateTime(platform::LocalAgeFromInstant({AUnixSeconds, 0}));
  char text[32];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d", parts.Day, parts.Month, parts.Year,
                parts.Hour, parts.Minute);
  return text;
}

// The phrases are the engine's own texts, the transports' (libcurl's, WinHTTP's) and the
// systems' messages for the same errors; the first that fits decides.
TClerkNotice NoticeForFailure(const std::string& AReason) {
  // Starts as Unexpected with the whole reason as the detail, so a reason that no phrase fits
  // still reaches the clerk and the log.
  TClerkNotice notice{Unexpected, {}, AReason};
  // Sets the message and returns a copy of the notice, so each match below is a single return.
  auto is = [&](TClerkMessage AMessage) {
    notice.Message = AMessage;
    return notice;
  };
  // Checked first: an expiry is the one case that fills the argument, with the instant shown in
  // local time.
  if (const auto expires = ExpiryIn(AReason)) {
    notice.Argument = LocalDateTimeText(*expires);
    return is(ManifestExpired);
  }
  // The first test that fits wins, so "connection timed out" becomes ServerTooSlow rather than
  // ServerUnreachable, because the slowness test runs earlier.
  if (Has(AReason, SDoesNotMatchManifest) || Has(AReason, "changed on the server"))
    return is(FileRefused);
  if (Has(AReason, SNotVerified) || Has(AReason, SNotInManifest))
    return is(NotVerified);
  if (Has(AReason, "No space left") || Has(AReason, "not enough space") ||
      Has(AReason, "Disk full") || Has(AReason, "disk is full"))
    return is(DiskFull);
  if (Has(AReason, "update service"))
    return is(ServiceStopped);
  if (Has(AReason, platform::SFileInUse) || Has(AReason, "Text file busy"))
    return is(FileInUse);
  if (Has(AReason, platform::SDuplicatesNotAllowed))
    return is(DuplicateNames);
  if (Has(AReason, "not in the central installation"))
    return is(NotInCentral);
  if (Has(AReason, "slower than") || Has(AReason, "too slow") || Has(AReason, "timed out") ||
      Has(AReason, "Timeout was reached") || Has(AReason, "no complete answer within"))
    return is(ServerTooSlow);
  // rfind at position 0 tests for a prefix: a reason that starts with "HTTP/", or carries it after
  // a colon, counts as a refusal by the server.
  if (AReason.rfind("HTTP/", 0) == 0 || Has(AReason, ": HTTP/"))
    return is(ServerRefused);
  // "connect" also matches any word containing it, such as "disconnected", so nearly any reason
  // that speaks of a connection lands here unless an earlier test fitted.
  if (Has(AReason, "REST request failed") || Has(AReason, "connect") || Has(AReason, "resolve") ||
      Has(AReason, "server name") || Has(AReason, "connection"))
    return is(ServerUnreachable);
  // Reached only when no network phrase fitted, so a missing path at this point is taken to mean
  // the central folder is missing.
  if (Has(AReason, platform::SPathNotFound) || Has(AReason, "No such file") ||
      Has(AReason, "network path") || Has(AReason, "cannot find the path"))
    return is(CentralFolderMissing);
  if (Has(AReason, "Permission denied") || Has(AReason, "Access is denied") ||
      Has(AReason, "Read-only file system"))
    return is(AccessDenied);
  return notice;
}
