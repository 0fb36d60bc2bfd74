/*
 * Turns the settings schema and the presets into one JSON text with a fixed layout.
 * DescribeSettings builds the schema and hands it to DescribeJson, which writes a line per entry
 * through EntryLine and adds presets only if there are some. JsonEscape supplies the quotation
 * marks along with the escapes, while preset values go in as they stand and so must already be
 * JSON.
 */
#include "base/settings/describe.h"

#include <cstdio>

#include "base/settings/schema.h"
#include "base/settings/writer.h"

namespace qv::settings {
namespace {

const char* TypeName(uint32_t type) {
  switch (type) {
    case kBool:
      return "bool";
    case kInt:
      return "int";
    case kFloat:
      return "float";
    case kChoice:
      return "choice";
    default:
      return "string";
  }
}

// A null text becomes an empty JSON string.
std::string Quoted(const char* text) {
  return JsonEscape(text != nullptr ? text : "");
}

std::string QuotedList(const std::vector<const char*>& texts) {
  std::string out = "[";
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i != 0) out += ", ";
    out += Quoted(texts[i]);
  }
  return out + "]";
}

std::string EntryLine(const Entry& entry) {
  std::string line = "  { \"section\": " + Quoted(entry.section);
  line += ", \"key\": " + Quoted(entry.key);
  line += std::string(", \"type\": \"") + TypeName(entry.type) + "\"";
  // The value comes from the variable the entry points to, so it is the default only while that
  // variable is unchanged.
  line += ", \"default\": " + FormatValue(entry);
  if (entry.type == kInt) {
    line +=
        ", \"min\": " + std::to_string(entry.lower) + ", \"max\": " + std::to_string(entry.upper);
  } else if (entry.type == kFloat) {
    // Float limits are stored in hundredths: 5 and 300 print as 0.05 and 3.00.
    char limits[96];
    std::snprintf(limits, sizeof limits, ", \"min\": %.2f, \"max\": %.2f",
                  static_cast<double>(entry.lower) / 100.0,
                  static_cast<double>(entry.upper) / 100.0);
    line += limits;
  } else if (entry.type == kChoice) {
    line += ", \"choices\": " + QuotedList(entry.choices);
    // Labels match choices by position, so a list of another length is left out whole.
    if (entry.choice_labels.size() == entry.choices.size()) {
      line += ", \"choice_labels\": " + QuotedList(entry.choice_labels);
    }
  }
  line += ", \"label\": " + Quoted(entry.label);
  line += ", \"help\": " + Quoted(entry.help);
  return line + " }";
}

}  // namespace

std::string DescribeJson(const std::vector<Entry>& schema,
                         const std::vector<GameInfo::Preset>& presets) {
  std::string text = "{ \"settings\": [\n";
  for (size_t i = 0; i < schema.size(); ++i) {
    text += EntryLine(schema[i]);
    // JSON allows no comma after the last element.
    text += i + 1 < schema.size() ? ",\n" : "\n";
  }
  text += "]";
  if (!presets.empty()) {
    text += ",\n\"presets\": {\n";
    for (size_t i = 0; i < presets.size(); ++i) {
      const GameInfo::Preset& preset = presets[i];
      text += "  " + JsonEscape(preset.name) + ": { ";
      for (size_t j = 0; j < preset.values.size(); ++j) {
        if (j != 0) text += ", ";
        text += JsonEscape(preset.values[j].setting) + ": " + preset.values[j].value;
      }
      text += " }";
      text += i + 1 < presets.size() ? ",\n" : "\n";
    }
    text += "}";
  }
  text += " }\n";
  return text;
}

std::string DescribeSettings() {
  std::vector<Entry> schema;
  BuildSchema(schema);
  return DescribeJson(schema, GetGameInfo().presets);
}

}  // namespace qv::settings
