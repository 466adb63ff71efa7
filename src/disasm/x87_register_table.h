#pragma once
// x87 register forms (ModR/M mod 3) by escape times 8 plus the reg field. An entry is absent (the
// memory mnemonic is shown with the stack register "st(i)"), a single template beginning with "*"
// that serves every r/m value, or a row of eight templates by r/m, each of which may be absent.
#include <array>

#include "disasm/template_language.h"

namespace disasm {

struct X87RegisterEntry {
  bool present = false;
  // A "*" template stands alone in slot 0; a row whose slot 0 is absent is still a row.
  std::array<Template, 8> row{};

  constexpr bool serves_every_rm() const {
    return present && !row[0].is_absent() && row[0].text[0] == '*';
  }
};

namespace x87_forms {
inline constexpr X87RegisterEntry none{};
inline constexpr X87RegisterEntry empty{true, {}};
constexpr X87RegisterEntry all(Template t) { return {true, {t}}; }
constexpr X87RegisterEntry row(std::array<Template, 8> r) { return {true, r}; }
}  // namespace x87_forms

inline constexpr std::array<X87RegisterEntry, 64> x87_register_table = [] {
  using namespace x87_forms;
  const auto row1 = row({"fnop"});
  const auto row2 = row({"fchs", "fabs", absent, absent, "ftst", "fxam", absent, absent});
  const auto row3 = row({"fld1", "fldl2t", "fldl2e", "fldpi", "fldlg2", "fldln2", "fldz", absent});
  const auto row4 = row({"f2xm1", "fyl2x", "fptan", "fpatan", "fxtract", "fprem1", "fdecstp",
                         "fincstp"});
  const auto row5 = row({"fprem", "fyl2xp1", "fsqrt", "fsincos", "frndint", "fscale", "fsin",
                         "fcos"});
  const auto row6 = row({absent, "fucompp"});
  const auto row7 = row({absent, absent, "fclex", "finit"});
  const auto row8 = row({absent, "fcompp"});
  const auto row9 = row({"fstsw ax"});
  return std::array<X87RegisterEntry, 64>{
      // D8
      none, none, none, none, none, none, none, none,
      // D9
      none, all("*fxch st,%GF"), row1, none, row2, row3, row4, row5,
      // DA
      empty, empty, empty, empty, empty, row6, empty, empty,
      // DB
      empty, empty, empty, empty, row7, empty, empty, empty,
      // DC
      all("*fadd %GF,st"), all("*fmul %GF,st"), empty, empty, all("*fsubr %GF,st"),
      all("*fsub %GF,st"), all("*fdivr %GF,st"), all("*fdiv %GF,st"),
      // DD
      all("*ffree %GF"), empty, all("*fst %GF"), all("*fstp %GF"), all("*fucom %GF"),
      all("*fucomp %GF"), empty, empty,
      // DE
      all("*faddp %GF,st"), all("*fmulp %GF,st"), empty, row8, all("*fsubrp %GF,st"),
      all("*fsubp %GF,st"), all("*fdivrp %GF,st"), all("*fdivp %GF,st"),
      // DF
      empty, empty, empty, empty, row9, empty, empty, empty,
  };
}();

static_assert([] {
  for (const X87RegisterEntry& e : x87_register_table)
    if (!valid_table(e.row)) return false;
  return true;
}());

}  // namespace disasm
