#pragma once
// An .EXE program's own layout, read back from what its header and relocation table say: the
// paragraphs that relocated words hold, the entry CS and the stack SS are the frames its
// segments count their offsets from. The whole-program rip writes each of them as a SEGMENT, the
// relocated words as references to them, so LINK writes the relocations again.
#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ripper {

// What the loader is told, from the header (frames relative to the load module).
struct ExeHeader {
  std::uint16_t cs = 0, ip = 0, ss = 0, sp = 0;
  std::uint16_t min_extra_paragraphs = 0;
  // Module offsets of the words the loader relocates.
  std::vector<std::uint32_t> relocations;
  // The paragraph each is counted from in the table: LINK's frame of the segment that holds the
  // word (none known when empty).
  std::vector<std::uint16_t> relocation_frames;
};

enum class SegmentKind { code, data, stack };

struct ExeSegment {
  std::string name;
  std::uint16_t frame = 0;  // the paragraph its offsets count from
  SegmentKind kind = SegmentKind::data;
  // Its first byte in the module: in the frame's paragraph, after what the segment in front owns.
  std::uint32_t start = 0;
  std::uint32_t end = 0;  // one past its last byte
  // One past the last relocated word the table counts in this segment: the next starts behind it.
  std::uint32_t relocations_end = 0;
};

struct ExeLayout {
  std::vector<ExeSegment> segments;                  // in the order of their frames
  std::map<std::uint16_t, std::uint16_t> relocated;  // module offset of a relocated word: the frame it holds
  std::vector<std::uint16_t> relocation_order;       // those words, in the order of the header's table
  std::size_t code = 0;           // the segment the program starts in (all its code is taken to be there)
  std::size_t data = 0;           // the segment DS and ES are taken to hold
  std::uint16_t entry = 0;        // module offset of CS:IP
  std::uint32_t image_bytes = 0;  // the module and the memory it asks for beyond it
  const ExeSegment& code_segment() const { return segments[code]; }
  const ExeSegment& data_segment() const { return segments[data]; }
  // The segment at `frame`, if one counts from it.
  const ExeSegment* at_frame(std::uint16_t frame) const;
  // The segment a module offset lies in.
  const ExeSegment& holding(std::uint32_t offset) const;
  // Takes segment `index` for the one DS and ES hold, and names the segments after their parts.
  void take_data(std::size_t index);
};

// The layout of a module of `module` bytes, with the relocated words read from it; nothing when it
// cannot be written as one source (with `error` saying why).
std::optional<ExeLayout> exe_layout(const ExeHeader& header, std::span<const std::uint8_t> module,
                                    std::string& error);

// Sets where each segment starts once the rip knows what the one in front owns: `owned_end(i)`
// is one past the last byte segment i holds as code or as a place it names.
template <typename OwnedEnd>
void settle_segment_starts(ExeLayout& layout, OwnedEnd owned_end) {
  for (std::size_t i = 1; i < layout.segments.size(); ++i) {
    ExeSegment& s = layout.segments[i];
    const std::uint32_t lowest = std::uint32_t{s.frame} * 16;
    const ExeSegment& front = layout.segments[i - 1];
    const std::uint32_t behind = std::max({owned_end(i - 1), front.start, front.relocations_end});
    s.start = std::min(std::max(lowest, behind), lowest + 15);
  }
  for (std::size_t i = 0; i < layout.segments.size(); ++i)
    layout.segments[i].end =
        i + 1 < layout.segments.size() ? layout.segments[i + 1].start : layout.image_bytes;
}

}  // namespace ripper
