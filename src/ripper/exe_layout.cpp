/*
 * Turns an .EXE header and its load module into an ordered list of segments. The distinct frames
 * named by CS, SS and the relocated words each become one segment, kept in ascending order. The
 * first pass reads the frames, then the image size is checked, the data segment picked, names
 * given and boundaries settled last. The lookups rely on that order and on the list holding at
 * least one segment.
 */
#include "ripper/exe_layout.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace ripper {
namespace {

std::string frame_name(std::uint16_t frame) {
  char s[12];
  std::snprintf(s, sizeof s, "SEG%04X", frame);
  return s;
}

}  // namespace

// Renames every segment, so a second call with another index leaves no stale DATA. Kind is tested
// first: a program whose data shares the code segment keeps the name CODE.
void ExeLayout::take_data(std::size_t index) {
  data = index;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    ExeSegment& s = segments[i];
    if (s.kind == SegmentKind::code)
      s.name = "CODE";
    else if (s.kind == SegmentKind::stack)
      s.name = "STACK";
    else
      s.name = i == data ? "DATA" : frame_name(s.frame);
  }
}

const ExeSegment* ExeLayout::at_frame(std::uint16_t frame) const {
  for (const ExeSegment& s : segments)
    if (s.frame == frame) return &s;
  return nullptr;
}

const ExeSegment& ExeLayout::holding(std::uint32_t offset) const {
  // Searches from the back for the last start at or below the offset; segment 0 takes whatever is
  // left.
  for (std::size_t i = segments.size(); i-- > 1;)
    if (offset >= segments[i].start) return segments[i];
  return segments.front();
}

std::optional<ExeLayout> exe_layout(const ExeHeader& header, std::span<const std::uint8_t> module,
                                    std::string& error) {
  ExeLayout layout;
  // Frame 0 is put in so that the module's first bytes have a segment even when nothing refers to
  // them.
  std::set<std::uint16_t> frames = {0, header.cs, header.ss};
  for (const std::uint32_t at : header.relocations) {
    if (at + 1 >= module.size()) {
      error = "a relocation lies outside the load module";
      return std::nullopt;
    }
    const auto frame = static_cast<std::uint16_t>(module[at] | module[at + 1] << 8);
    // Narrowing the offset loses nothing in an accepted layout, since a module above FFFFh bytes
    // is refused below.
    layout.relocated[static_cast<std::uint16_t>(at)] = frame;
    layout.relocation_order.push_back(static_cast<std::uint16_t>(at));
    frames.insert(frame);
  }
  if (header.cs == header.ss) {
    error = "the program has no stack segment of its own";
    return std::nullopt;
  }
  const std::uint32_t stack_end = std::uint32_t{header.ss} * 16 + header.sp;
  // The last segment ends where the stack does, or where the memory asked for does.
  layout.image_bytes = *frames.rbegin() == header.ss
                           ? std::max<std::uint32_t>(stack_end, static_cast<std::uint32_t>(module.size()))
                           : std::max<std::uint32_t>(static_cast<std::uint32_t>(module.size()) +
                                                         std::uint32_t{header.min_extra_paragraphs} * 16,
                                                     std::uint32_t{*frames.rbegin()} * 16);
  if (layout.image_bytes > 0xFFFF) {
    error = "the program and the memory it asks for are larger than one 64 KiB segment";
    return std::nullopt;
  }
  // Until the code says what DS is loaded with, DS and ES are taken to hold the first segment
  // behind the code that a relocated word names; a program that names none keeps its data with
  // its code.
  std::optional<std::uint16_t> data_frame;
  // The lowest qualifying frame wins: with CS 0 and relocated words holding 20h and 10h, 10h is
  // taken.
  for (const auto& [at, frame] : layout.relocated)
    if (frame > header.cs && frame != header.ss && std::uint32_t{frame} * 16 < module.size())
      data_frame = std::min(data_frame.value_or(frame), frame);
  std::size_t data = 0;
  for (const std::uint16_t frame : frames) {
    ExeSegment s;
    s.frame = frame;
    s.start = std::uint32_t{frame} * 16;
    if (frame == header.cs) {
      s.kind = SegmentKind::code;
      layout.code = layout.segments.size();
    } else if (frame == header.ss) {
      s.kind = SegmentKind::stack;
    }
    if (frame == data_frame.value_or(header.cs)) data = layout.segments.size();
    layout.segments.push_back(std::move(s));
  }
  layout.take_data(data);
  // Must come before the starts are settled: a word at 1FFh counted in frame 10h ends at 201h, so
  // a following segment of frame 20h starts there, not at 200h.
  for (std::size_t i = 0; i < header.relocation_frames.size() && i < header.relocations.size(); ++i)
    for (ExeSegment& s : layout.segments)
      if (s.frame == header.relocation_frames[i])
        s.relocations_end = std::max(s.relocations_end, header.relocations[i] + 2);
  layout.entry = static_cast<std::uint16_t>(std::uint32_t{header.cs} * 16 + header.ip);
  // Zero leaves the starts to the frames and relocations alone.
  settle_segment_starts(layout, [](std::size_t) { return 0u; });
  return layout;
}

}  // namespace ripper
