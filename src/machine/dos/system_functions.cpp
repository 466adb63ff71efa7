// int 21h functions about the system: vectors, date and time, version, the InDOS flag, break
// checking, the switch character, country information and the last error.
#include <chrono>
#include <ctime>

#include "machine/dos/dos.h"

namespace machine::dos {

namespace {

std::tm host_now() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

Result set_vector(Dos& dos, Registers& regs) {  // 25h
  dos.machine().set_vector(regs.al(), {regs.ds, regs.dx()});
  return Result::ok();
}

Result get_vector(Dos& dos, Registers& regs) {  // 35h
  const platform::FarAddress v = dos.machine().vector(regs.al());
  regs.es = v.segment;
  regs.set_bx(v.offset);
  return Result::ok();
}

Result get_date(Dos&, Registers& regs) {  // 2Ah
  const std::tm t = host_now();
  regs.set_cx(static_cast<std::uint16_t>(t.tm_year + 1900));
  regs.set_dh(static_cast<std::uint8_t>(t.tm_mon + 1));
  regs.set_dl(static_cast<std::uint8_t>(t.tm_mday));
  regs.set_al(static_cast<std::uint8_t>(t.tm_wday));
  return Result::ok();
}

Result get_time(Dos&, Registers& regs) {  // 2Ch
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto centiseconds = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count() / 10 % 100;
  const std::tm t = host_now();
  regs.set_ch(static_cast<std::uint8_t>(t.tm_hour));
  regs.set_cl(static_cast<std::uint8_t>(t.tm_min));
  regs.set_dh(static_cast<std::uint8_t>(t.tm_sec));
  regs.set_dl(static_cast<std::uint8_t>(centiseconds));
  return Result::ok();
}

Result set_date_or_time(Dos&, Registers& regs) {  // 2Bh, 2Dh
  // The machine's clock is the host's; a program may ask to set it, and is told it worked.
  regs.set_al(0);
  return Result::ok();
}

Result set_verify(Dos&, Registers&) { return Result::ok(); }  // 2Eh: writes are always checked

Result disk_reset(Dos&, Registers&) { return Result::ok(); }  // 0Dh: writes reach the host at once

Result get_verify(Dos&, Registers& regs) {  // 54h
  regs.set_al(0);
  return Result::ok();
}

Result get_version(Dos&, Registers& regs) {  // 30h
  regs.set_al(Dos::version_major);
  regs.set_ah(Dos::version_minor);
  // BH: the OEM number MS-DOS reports (FFh; some programs check it); BL:CX: no serial number.
  regs.set_bx(0xFF00);
  regs.set_cx(0);
  return Result::ok();
}

Result break_flag(Dos& dos, Registers& regs) {  // 33h
  switch (regs.al()) {
    case 0x00: regs.set_dl(dos.break_checking() ? 1 : 0); break;
    case 0x01: dos.set_break_checking(regs.dl() != 0); break;
    case 0x05: regs.set_dl(3); break;  // booted from C:
    default: regs.set_al(0xFF); break;
  }
  return Result::ok();
}

Result indos_flag_address(Dos& dos, Registers& regs) {  // 34h
  const platform::FarAddress at = dos.indos_flag_address();
  regs.es = at.segment;
  regs.set_bx(at.offset);
  return Result::ok();
}

Result switch_char(Dos&, Registers& regs) {  // 37h
  switch (regs.al()) {
    case 0x00: regs.set_dl('/'); break;
    case 0x01: break;  // the switch character stays '/'
    case 0x02: regs.set_dl(0xFF); break;  // devices need no \DEV\ before their names
    case 0x03: break;
    default: regs.set_al(0xFF); return Result::ok();
  }
  regs.set_al(0);
  return Result::ok();
}

// The United States conventions, in the 34-byte form of DOS 3.
Result country_info(Dos& dos, Registers& regs) {  // 38h
  if (regs.dx() == 0xFFFF) return Result::ok();  // a request to set the country: nothing to set
  platform::Memory& m = dos.memory();
  std::uint8_t info[34] = {};
  info[0] = 0;                     // date as month day year
  info[2] = '$';                   // currency symbol
  info[7] = ',';                   // thousands separator
  info[9] = '.';                   // decimal separator
  info[11] = '-';                  // date separator
  info[13] = ':';                  // time separator
  info[15] = 0;                    // currency before the amount, no blank
  info[16] = 2;                    // digits after the decimal separator
  info[17] = 0;                    // 12-hour clock
  // The case-map routine: a far RETF, as no letter above 7Fh changes case here.
  const platform::FarAddress retf = dos.case_map_routine();
  info[18] = static_cast<std::uint8_t>(retf.offset);
  info[19] = static_cast<std::uint8_t>(retf.offset >> 8);
  info[20] = static_cast<std::uint8_t>(retf.segment);
  info[21] = static_cast<std::uint8_t>(retf.segment >> 8);
  info[22] = ',';                  // list separator
  for (std::uint16_t i = 0; i < sizeof info; ++i) m.write8(regs.ds, static_cast<std::uint16_t>(regs.dx() + i), info[i]);
  regs.set_bx(1);
  return Result::ok();
}

Result extended_error(Dos& dos, Registers& regs) {  // 59h
  const ExtendedError& e = dos.extended_error();
  regs.set_ax(static_cast<std::uint16_t>(e.code));
  regs.set_bh(e.error_class);
  regs.set_bl(e.action);
  regs.set_ch(e.locus);
  return Result::ok();
}

}  // namespace

void add_system_functions(FunctionTable& table) {
  table[0x0D] = disk_reset;
  table[0x25] = set_vector;
  table[0x2A] = get_date;
  table[0x2B] = set_date_or_time;
  table[0x2C] = get_time;
  table[0x2D] = set_date_or_time;
  table[0x2E] = set_verify;
  table[0x30] = get_version;
  table[0x33] = break_flag;
  table[0x34] = indos_flag_address;
  table[0x35] = get_vector;
  table[0x37] = switch_char;
  table[0x38] = country_info;
  table[0x54] = get_verify;
  table[0x59] = extended_error;
}

}  // namespace machine::dos
