// Writer of the Thrift compact protocol, the encoding of the Parquet file's
// footer and page headers: fields with delta-coded ids, zigzag varints,
// length-prefixed binaries, lists and nested structs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

enum class ThriftType : std::uint8_t {
  BoolTrue = 1,
  BoolFalse = 2,
  Byte = 3,
  I16 = 4,
  I32 = 5,
  I64 = 6,
  Double = 7,
  Binary = 8,
  List = 9,
  Set = 10,
  Map = 11,
  Struct = 12,
};

// Appends `value` as an unsigned LEB128 varint (7 bits a byte, low first),
// the integer form of the compact protocol and of Parquet's run headers.
void append_uleb128(std::string& out, std::uint64_t value);

// Appends to `out`. The writer starts inside one open struct (the message
// itself); end_struct() closes it with its stop byte. Field ids within one
// struct must be written in ascending order.
class ThriftCompactWriter {
 public:
  explicit ThriftCompactWriter(std::string& out) : out_(out) { last_ids_.push_back(0); }

  void field_i32(std::int16_t id, std::int32_t value);
  void field_i64(std::int16_t id, std::int64_t value);
  void field_binary(std::int16_t id, std::string_view bytes);
  void field_bool(std::int16_t id, bool value);
  // Opens a struct field; close it with end_struct().
  void begin_struct_field(std::int16_t id);
  // Opens a list field of `size` elements, which follow as *_element calls.
  void begin_list_field(std::int16_t id, ThriftType element_type, std::size_t size);
  void i32_element(std::int32_t value);
  void binary_element(std::string_view bytes);
  // Opens a struct element of a list; close it with end_struct().
  void begin_struct_element();
  // Writes the stop byte of the innermost open struct.
  void end_struct();

 private:
  void field_header(ThriftType type, std::int16_t id);
  void varint(std::uint64_t value) { append_uleb128(out_, value); }
  static std::uint64_t zigzag(std::int64_t value);

  std::string& out_;
  std::vector<std::int16_t> last_ids_;
};

}  // namespace qv
