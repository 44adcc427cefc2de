/*
 * Reads the file server's JSON answers into records. A listing is read element by element by a
 * streaming reader, while a single file record or error record goes through a parsed document.
 * Both paths look up each member in a table of setters whose names are the member's name with "F"
 * in front, matched in any ASCII case, and take only string and number values. FromJSON empties
 * the array first, then raises on the first of these that holds: too many elements, text that is
 * not JSON, a top level that is not an array, an element that failed.
 */
#include "Norvane.JSon.DTO.FileList.h"

#include "Errors.h"
#include "Iso8601.h"
#include "JsonValues.h"

#include <charconv>
#include <nlohmann/json.hpp>
#include <optional>

namespace {
using json_values::Scalar;

// The member name with an "F" in front, compared with a field name in any ASCII case.
bool NamesField(std::string_view member, std::string_view field) {
  // Only A to Z are folded, so member "fileName" matches field "FFileName": sizes 8 and 9, then
  // "filename" on both sides.
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  if (field.size() != member.size() + 1 || lower(field[0]) != 'f')
    return false;
  for (std::size_t i = 0; i < member.size(); ++i)
    if (lower(member[i]) != lower(field[i + 1]))
      return false;
  return true;
}

// Anything that is not wholly an int32 gives 0: "404" gives 404, but "404.5", "+4", "" and
// "99999999999" all give 0.
std::int32_t IntegerOf(const std::string& text) {
  std::int32_t result = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), result);
  return error == std::errc() && end == text.data() + text.size() ? result : 0;
}

template <class T> struct Field {
  const char* Name;
  void (*Set)(T&, std::string&); // may take the text
};

template <class T, std::size_t N>
std::unique_ptr<T> ReadObject(const json_values::Element& element, const Field<T> (&fields)[N]) {
  if (!element.IsObject)
    throw platform::EError("The input value is not a valid Object");
  auto record = std::make_unique<T>();
  for (const auto& [name, value] : element.Fields) {
    // Members of another JSON type (true, false, null, objects, arrays) leave the field alone.
    if (value.Type == Scalar::Kind::Other)
      continue;
    // Every matching table entry is set, and a member that appears again is set again, so the
    // later value stands.
    for (const auto& field : fields)
      if (NamesField(name, field.Name)) {
        // A copy, because a setter may move the text away and the value is const.
        std::string text = value.Text;
        field.Set(*record, text);
      }
  }
  return record;
}

template <class T, std::size_t N>
std::unique_ptr<T> ReadObjectText(std::string_view json, const Field<T> (&fields)[N]) {
  const auto document = json_values::Parse(json);
  if (!document || document->Type != json_values::Document::Kind::Object)
    throw platform::EError("The input value is not a valid Object");
  return ReadObject(document->Items.front(), fields);
}
} // namespace

// The field tables stand in for the reflection the records' fields would otherwise need.
struct TFileInfoDTOFields {
  // The FAge setter raises on a date it cannot read; a single object lets that escape, while the
  // listing reader catches it.
  static constexpr Field<TFileInfoDTO> Table[] = {
      {"FAge", [](TFileInfoDTO& r, std::string& t) { r.FAge = ISO8601ToDate(t); }},
      {"FFileName", [](TFileInfoDTO& r, std::string& t) { r.FFileName = std::move(t); }},
  };
};

struct TFileInfoErrorDTOFields {
  static constexpr Field<TFileInfoErrorDTO> Table[] = {
      {"FError", [](TFileInfoErrorDTO& r, std::string& t) { r.FError = std::move(t); }},
      {"FStatus", [](TFileInfoErrorDTO& r, std::string& t) { r.FStatus = IntegerOf(t); }},
      {"FDetail", [](TFileInfoErrorDTO& r, std::string& t) { r.FDetail = std::move(t); }},
  };
};

namespace {
// Reads a listing straight into its records as the parser goes: no document is built, so the
// memory a listing takes is its records'. The first element that cannot be read is remembered
// and the parse goes on, because text that is not JSON anywhere outranks it.
class TListingReader : public nlohmann::json_sax<nlohmann::json> {
public:
  TListingReader(TFileInfoDTOArray& files, std::size_t maxFiles)
      : FFiles(files), FMaxFiles(maxFiles) {}

  enum class Top { Array, Other } Kind = Top::Other;
  bool TooMany = false;
  // Stays empty while every element is read; once set, it is the index of the element that failed.
  std::optional<std::size_t> FailedAt; // the first element that could not be read
  std::string Failure;
  // Counts every element of the top-level array, including those after a failure, so the size
  // limit still holds.
  std::size_t Elements = 0;

  bool null() override { return Scalar(false, {}); }
  bool boolean(bool) override { return Scalar(false, {}); }
  bool number_integer(number_integer_t value) override {
    return Scalar(true, std::to_string(value));
  }
  bool number_unsigned(number_unsigned_t value) override {
    return Scalar(true, std::to_string(value));
  }
  bool number_float(number_float_t, const string_t& text) override { return Scalar(true, text); }
  bool string(string_t& value) override { return Scalar(true, std::move(value)); }
  bool binary(binary_t&) override { return Scalar(false, {}); }
  bool key(string_t& name) override {
    FKey = std::move(name);
    return true;
  }
  bool start_object(std::size_t) override { return Open(true); }
  bool start_array(std::size_t) override { return Open(false); }
  bool end_object() override { return Close(); }
  bool end_array() override { return Close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

private:
  // FDepth is 0 outside everything and 1 inside the top-level value. An object or array nested
  // inside a record raises it to 3, so that its scalars are never taken as members.
  bool Open(bool object) {
    if (FDepth == 0 && !object)
      Kind = Top::Array;
    else if (FDepth == 1 && Kind == Top::Array && !StartElement(object))
      return false;
    ++FDepth;
    return true;
  }
  bool Close() {
    --FDepth;
    return true;
  }
  // A scalar directly in the top-level array is an element that is not an object. Members of a
  // top-level object reach depth 2 with no record and are dropped.
  bool Scalar(bool readable, std::string text) {
    if (FDepth == 1 && Kind == Top::Array)
      return StartElement(false);
    if (FDepth == 2 && FRecord && readable)
      SetMember(std::move(text));
    return true;
  }

  bool StartElement(bool object) {
    // With maxFiles 1000, the 1001st element stops the parse. sax_parse then fails, but FromJSON
    // checks TooMany first.
    if (++Elements > FMaxFiles) {
      TooMany = true;
      return false;
    }
    FRecord = nullptr;
    if (FailedAt)
      return true; // nothing after the first failure is kept
    if (!object) {
      Fail("The input value is not a valid Object");
      return true;
    }
    // The record is added before its members arrive, so a failing member must take it off again.
    FFiles.push_back(std::make_unique<TFileInfoDTO>());
    FRecord = FFiles.back().get();
    return true;
  }

  // NOLINTNEXTLINE(performance-unnecessary-value-param): a field's setter may take the text
  void SetMember(std::string text) {
    for (const auto& field : TFileInfoDTOFields::Table)
      if (NamesField(FKey, field.Name)) {
        try {
          field.Set(*FRecord, text);
        } catch (const platform::EError& e) {
          Fail(e.what());
          FFiles.pop_back();
          FRecord = nullptr;
          return;
        }
      }
  }

  void Fail(const std::string& message) {
    // Elements was counted up when this element began, so the element's index is Elements minus
    // one.
    FailedAt = Elements - 1;
    Failure = message;
  }

  TFileInfoDTOArray& FFiles;
  const std::size_t FMaxFiles;
  TFileInfoDTO* FRecord = nullptr;
  int FDepth = 0;
  std::string FKey;
};
} // namespace

void TFilesInfoDTOHelper::FromJSON(TFileInfoDTOArray& AFiles, std::string_view AJSON,
                                   std::size_t AMaxFiles) {
  AFiles.clear();
  TListingReader reader(AFiles, AMaxFiles);
  // The strict flag makes text after the value a parse error.
  const bool parsed = nlohmann::json::sax_parse(AJSON.begin(), AJSON.end(), &reader,
                                                nlohmann::json::input_format_t::json, true);
  if (reader.TooMany) {
    AFiles.clear();
    throw EListingTooLarge("The file list is too large: more than " + std::to_string(AMaxFiles) +
                           " files");
  }
  if (!parsed) {
    AFiles.clear();
    throw platform::EError("TFilesInfoDTOHelper.FromJSON");
  }
  if (reader.Kind != TListingReader::Top::Array) {
    AFiles.clear();
    throw platform::EError("Invalid class typecast");
  }
  if (reader.FailedAt) {
    // Five elements with the third failing: the array holds the first two records, and resize adds
    // three default entries.
    AFiles.resize(reader.Elements); // the entries from the failing element on stay empty
    throw platform::EError(reader.Failure);
  }
}

void TFilesInfoDTOHelper::FreeAll(TFileInfoDTOArray& AFiles) {
  AFiles.clear();
}

std::unique_ptr<TFileInfoDTO> FileInfoFromJSON(std::string_view AJSON) {
  return ReadObjectText(AJSON, TFileInfoDTOFields::Table);
}

std::unique_ptr<TFileInfoErrorDTO> FileInfoErrorFromJSON(std::string_view AJSON) {
  return ReadObjectText(AJSON, TFileInfoErrorDTOFields::Table);
}
