/*
 * Encodes Thrift compact protocol data straight into the caller's string. Every field goes through
 * field_header, which codes its id relative to the previous id in the same struct. last_ids_ is a
 * stack of those previous ids, one entry per open struct. It is pushed by begin_struct_field and
 * begin_struct_element and popped by end_struct, so each begin must be matched by end_struct in
 * nesting order. Integers go out zigzag-coded as LEB128 varints.
 */
#include "formats/thrift_compact.h"

namespace qv {

// Zigzag coding keeps small magnitudes short whatever their sign: 0→0, -1→1, 1→2, -2→3. The right
// shift spreads the sign bit across all 64 bits.
std::uint64_t ThriftCompactWriter::zigzag(std::int64_t value) {
  return (static_cast<std::uint64_t>(value) << 1) ^ static_cast<std::uint64_t>(value >> 63);
}

void append_uleb128(std::string& out, std::uint64_t value) {
  // For example, 300 goes out as 0xAC (low 7 bits 0x2C plus the continuation bit) and then 0x02.
  while (value >= 0x80) {
    out.push_back(static_cast<char>((value & 0x7F) | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<char>(value));
}

// Short form (id delta 1 to 15 in the high nibble) or the type byte followed
// by the id as a zigzag varint.
void ThriftCompactWriter::field_header(ThriftType type, std::int16_t id) {
  // The delta is taken against the last id written in the innermost struct. For example, ids 1
  // then 3 give delta 2, so an I32 field takes the single byte 0x25. A delta of zero or less, or
  // above 15, uses the long form.
  const int delta = id - last_ids_.back();
  if (delta > 0 && delta <= 15) {
    out_.push_back(static_cast<char>((delta << 4) | static_cast<int>(type)));
  } else {
    out_.push_back(static_cast<char>(type));
    varint(zigzag(id));
  }
  last_ids_.back() = id;
}

void ThriftCompactWriter::field_i32(std::int16_t id, std::int32_t value) {
  field_header(ThriftType::I32, id);
  varint(zigzag(value));
}

void ThriftCompactWriter::field_i64(std::int16_t id, std::int64_t value) {
  field_header(ThriftType::I64, id);
  varint(zigzag(value));
}

void ThriftCompactWriter::field_binary(std::int16_t id, std::string_view bytes) {
  field_header(ThriftType::Binary, id);
  binary_element(bytes);
}

void ThriftCompactWriter::field_bool(std::int16_t id, bool value) {
  // A bool's value is carried in the type nibble itself, so no payload follows.
  field_header(value ? ThriftType::BoolTrue : ThriftType::BoolFalse, id);
}

void ThriftCompactWriter::begin_struct_field(std::int16_t id) {
  field_header(ThriftType::Struct, id);
  // The nested struct counts its field ids from 0 again.
  last_ids_.push_back(0);
}

void ThriftCompactWriter::begin_list_field(std::int16_t id, ThriftType element_type, std::size_t size) {
  field_header(ThriftType::List, id);
  const int type = static_cast<int>(element_type);
  // Sizes below 15 share the byte with the element type, e.g. 3 binaries → 0x38. A high nibble of
  // 15 marks the long form, where the size follows as a varint.
  if (size < 15) {
    out_.push_back(static_cast<char>((size << 4) | type));
  } else {
    out_.push_back(static_cast<char>(0xF0 | type));
    varint(size);
  }
}

void ThriftCompactWriter::i32_element(std::int32_t value) { varint(zigzag(value)); }

void ThriftCompactWriter::binary_element(std::string_view bytes) {
  varint(bytes.size());
  out_.append(bytes);
}

// Struct elements of a list have no field header; they only open a fresh id context.
void ThriftCompactWriter::begin_struct_element() { last_ids_.push_back(0); }

void ThriftCompactWriter::end_struct() {
  out_.push_back(0);
  last_ids_.pop_back();
}

}  // namespace qv
