// Key scripts to the scan codes the keyboard would send, and the errors of bad scripts.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "frontend/key_script.h"

using frontend::KeyStroke;
using frontend::parse_key_script;
using frontend::Pause;
using frontend::ScriptEvent;

namespace {

// Events as text: each key's codes in hex, "wait N" for a pause, "snapshot", events split by
// " | ".
std::string render(const std::vector<ScriptEvent>& events) {
  std::string out;
  for (const ScriptEvent& event : events) {
    if (!out.empty()) out += " | ";
    if (const auto* pause = std::get_if<Pause>(&event)) {
      out += "wait " + std::to_string(pause->milliseconds);
      continue;
    }
    if (std::holds_alternative<frontend::SnapshotRequest>(event)) {
      out += "snapshot";
      continue;
    }
    std::string codes;
    for (const std::uint8_t code : std::get<KeyStroke>(event).scan_codes) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%02X", code);
      codes += codes.empty() ? "" : " ";
      codes += hex;
    }
    out += codes;
  }
  return out;
}

}  // namespace

TEST(KeyScript, ScriptsBecomeScanCodes) {
  struct Case {
    const char* script;
    const char* codes;
  };
  const Case cases[] = {
      {"", ""},
      {"a", "1E 9E"},
      {"A", "2A 1E 9E AA"},  // Shift held around the key
      {"1!", "02 82 | 2A 02 82 AA"},
      {"a b", "1E 9E | 39 B9 | 30 B0"},
      {"{Enter}", "1C 9C"},
      {"{enter}{ESC}", "1C 9C | 01 81"},  // names in any letter case
      {"{Tab}{Backspace}", "0F 8F | 0E 8E"},
      {"{Up}{Down}{Left}{Right}", "E0 48 E0 C8 | E0 50 E0 D0 | E0 4B E0 CB | E0 4D E0 CD"},
      {"{Home}{End}{PgUp}{PgDn}", "E0 47 E0 C7 | E0 4F E0 CF | E0 49 E0 C9 | E0 51 E0 D1"},
      {"{Ins}{Del}", "E0 52 E0 D2 | E0 53 E0 D3"},
      {"{F1}{F10}{F11}{F12}", "3B BB | 44 C4 | 57 D7 | 58 D8"},
      {"{Hotkey}", "1D 36 B6 9D"},
      {"a{snapshot}{Snapshot}", "1E 9E | snapshot | snapshot"},
      {"{Press Ctrl+C}", "1D 2E AE 9D"},  // a character in Press names its key, no Shift implied
      {"{Press Alt+x}", "38 2D AD B8"},
      {"{Press Ctrl+Alt+Del}", "1D 38 E0 53 E0 D3 B8 9D"},
      {"{Press LShift+RShift}", "2A 36 B6 AA"},
      {"{Press RCtrl}", "E0 1D E0 9D"},
      {"{Press Ctrl++}", "1D 0D 8D 9D"},  // the + key itself
      {"{Press +}", "0D 8D"},
      {"{Wait 500}", "wait 500"},
      {"x{Wait 0}{Wait 20}y", "2D AD | wait 0 | wait 20 | 15 95"},
      {"{{}}", "2A 1A 9A AA | 2A 1B 9B AA"},  // literal braces are shifted [ and ]
      {"dir{Enter}", "20 A0 | 17 97 | 13 93 | 1C 9C"},
      {"a\nb\r\n", "1E 9E | 30 B0"},  // line breaks of a script file type nothing
  };
  for (const Case& c : cases) {
    const frontend::KeyScript parsed = parse_key_script(c.script);
    ASSERT_TRUE(parsed.ok()) << c.script << ": " << parsed.error->describe();
    EXPECT_EQ(render(parsed.events), c.codes) << "script " << c.script;
  }
}

TEST(KeyScript, BadScriptsSayWhatAndWhere) {
  struct Case {
    const char* script;
    std::size_t position;
    const char* message_part;
  };
  const Case cases[] = {
      {"ab{Entr}", 4, "unknown key {Entr}"},
      {"ab{Enter", 3, "'{' is not closed"},
      {"a}b", 2, "a lone '}'"},
      {"{}", 1, "{} names no key"},
      {"{Wait}", 6, "{Wait N} needs N"},
      {"{Wait 12a}", 7, "{Wait N} needs N"},
      {"{Wait 1234567890}", 7, "at most"},
      {"{Press Ctrl+}", 13, "missing a key name"},
      {"{Press }", 8, "missing a key name"},
      {"{Press Ctrl+Foo}", 13, "unknown key 'Foo'"},
      {"tab\there", 4, "byte 09h is not a key"},
      // Beyond ASCII, what code page 437 holds is typed (é is); the rest is refused.
      {"caf\xE2\x82\xAC", 4, "U+20AC is not in the PC's code page 437"},
      {"caf\xC3", 4, "no UTF-8 character"},
  };
  for (const Case& c : cases) {
    const frontend::KeyScript parsed = parse_key_script(c.script);
    ASSERT_FALSE(parsed.ok()) << c.script;
    EXPECT_TRUE(parsed.events.empty());
    EXPECT_EQ(parsed.error->position, c.position) << c.script;
    EXPECT_NE(parsed.error->message.find(c.message_part), std::string::npos)
        << c.script << " gave: " << parsed.error->message;
    EXPECT_EQ(parsed.error->describe().rfind("key script, character " + std::to_string(c.position) + ": ", 0), 0u);
  }
}
