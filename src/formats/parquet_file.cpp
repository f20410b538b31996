#include "formats/parquet_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>

#include "formats/arrow_ipc_file.h"
#include "core/ordered_pieces.h"
#include "formats/thrift_compact.h"

namespace qv {
namespace {

// Values of the file format's enumerations that this encoder writes.
enum PhysicalType : std::int32_t { kBoolean = 0, kInt32 = 1, kInt64 = 2, kDouble = 5, kByteArray = 6 };
constexpr std::int32_t kOptional = 1;
constexpr std::int32_t kConvertedUtf8 = 0;
constexpr std::int32_t kEncodingPlain = 0;
constexpr std::int32_t kEncodingRle = 3;
constexpr std::int32_t kCodecUncompressed = 0;
constexpr std::int32_t kDataPage = 0;
constexpr std::int16_t kLogicalTypeString = 1;
constexpr std::int16_t kLogicalTypeNull = 11;

// A data page is closed once its values reach this many bytes.
constexpr std::size_t kPageTargetBytes = 1 << 20;
constexpr std::uint64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

const char* kTooLarge = "Parquet export failed: a column page is larger than the format allows";

PhysicalType physical_type(ArrowType type) {
  switch (type) {
    case ArrowType::Boolean: return kBoolean;
    case ArrowType::Int64: return kInt64;
    case ArrowType::Float64: return kDouble;
    case ArrowType::Utf8: return kByteArray;
    case ArrowType::Null: return kInt32;
  }
  return kByteArray;
}

void append_u32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Where one column chunk lies in the file.
struct ChunkPlacement {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
};

// Definition levels (bit width 1) as runs of equal levels in the RLE/bit-packed hybrid.
class LevelRuns {
 public:
  void add(bool level, std::uint64_t count = 1) {
    if (count_ > 0 && level != level_) close_run();
    level_ = level;
    count_ += count;
  }
  // The runs, preceded by their 4-byte length.
  void append_to(std::string& out) {
    if (count_ > 0) close_run();
    append_u32(out, static_cast<std::uint32_t>(runs_.size()));
    out += runs_;
    runs_.clear();
  }

 private:
  void close_run() {
    append_uleb128(runs_, count_ << 1);
    runs_.push_back(level_ ? 1 : 0);
    count_ = 0;
  }
  std::string runs_;
  bool level_ = false;
  std::uint64_t count_ = 0;
};

// The writing of the file's bytes on the calling thread sets the pace; more
// workers than this only hold more pages in hand.
constexpr unsigned kMostPageWorkers = 4;

// Rows of a column chunk are planned a slice at a time.
constexpr std::uint64_t kSliceRows = std::uint64_t{1} << 16;

// Where the pages of the column's chunk for rows [begin, end) end: a page
// takes rows until its values reach kPageTargetBytes (nulls add nothing), so
// where pages end depends on the values alone. A chunk has one page at least.
Status plan_chunk_pages(const ColumnarTable& table, std::size_t column, std::uint64_t begin, std::uint64_t end,
                        ColumnSlice& slice, std::vector<std::uint64_t>& page_ends) {
  page_ends.clear();
  const ArrowType type = table.fields()[column].type;
  if (type != ArrowType::Null) {
    const bool texts = type == ArrowType::Utf8;
    const std::size_t value_size = type == ArrowType::Boolean ? 1 : 8;
    const unsigned parts = ColumnSlice::kValidity | (texts ? ColumnSlice::kTextEnds : 0u);
    std::uint64_t page_begin = begin;
    std::size_t bytes = 0;
    auto before_row = [&](std::uint64_t row) {
      if (row > page_begin && bytes >= kPageTargetBytes) {
        page_ends.push_back(row);
        page_begin = row;
        bytes = 0;
      }
    };
    for (std::uint64_t first = begin; first < end; first += kSliceRows) {
      const std::uint64_t last = std::min(end, first + kSliceRows);
      if (Status read = table.read(column, first, last, parts, slice); !read) return read;
      if (slice.nulls == slice.rows) {
        before_row(first);  // later nulls cannot close the page
        continue;
      }
      if (!texts && slice.nulls == 0) {
        // Every row adds the same: rows are taken in runs up to where the
        // page may end.
        for (std::uint64_t row = first; row < last;) {
          before_row(row);
          const std::uint64_t reach =
              bytes >= kPageTargetBytes ? 1 : (kPageTargetBytes - bytes + value_size - 1) / value_size;
          const std::uint64_t run = std::min(reach, last - row);
          bytes += static_cast<std::size_t>(run) * value_size;
          row += run;
        }
        continue;
      }
      std::uint64_t text_end = slice.text_start;
      for (std::size_t i = 0; i < slice.rows; ++i) {
        before_row(first + i);
        if (texts) {
          if (slice.valid[i]) bytes += 4 + static_cast<std::size_t>(slice.ends[i] - text_end);
          text_end = slice.ends[i];
        } else if (slice.valid[i]) {
          bytes += value_size;
        }
      }
    }
  }
  page_ends.push_back(end);
  return Status::ok();
}

void append_u32_at(std::string& out, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The page holding rows [begin, end) of the column into `out`: its header,
// the definition levels, then the values in PLAIN encoding.
Status encode_page(const ColumnarTable& table, std::size_t column, std::uint64_t begin, std::uint64_t end,
                   ColumnSlice& slice, std::string& out) {
  const ArrowType type = table.fields()[column].type;
  const std::uint64_t rows = end - begin;
  LevelRuns levels;
  std::uint64_t values_size = 0;
  if (type == ArrowType::Null) {
    levels.add(false, rows);  // no values: one run of nulls
  } else {
    unsigned parts = ColumnSlice::kValidity;
    parts |= type == ArrowType::Utf8 ? ColumnSlice::kTextEnds | ColumnSlice::kTextBytes : ColumnSlice::kValues;
    if (Status read = table.read(column, begin, end, parts, slice); !read) return read;
    if (slice.nulls == 0) {
      levels.add(true, rows);
    } else {
      for (std::uint8_t valid : slice.valid) levels.add(valid != 0);
    }
    const std::uint64_t values = rows - slice.nulls;
    switch (type) {
      case ArrowType::Boolean: values_size = (values + 7) / 8; break;
      case ArrowType::Utf8: values_size = 4 * values + slice.text.size(); break;
      default: values_size = 8 * values; break;
    }
  }
  std::string runs;
  levels.append_to(runs);
  const std::uint64_t page_size = runs.size() + values_size;
  if (page_size > kInt32Max || rows > kInt32Max) return Status::failure(kTooLarge);

  ThriftCompactWriter header(out);
  header.field_i32(1, kDataPage);
  header.field_i32(2, static_cast<std::int32_t>(page_size));
  header.field_i32(3, static_cast<std::int32_t>(page_size));
  header.begin_struct_field(5);
  header.field_i32(1, static_cast<std::int32_t>(rows));
  header.field_i32(2, kEncodingPlain);
  header.field_i32(3, kEncodingRle);
  header.field_i32(4, kEncodingRle);
  header.end_struct();
  header.end_struct();
  out += runs;
  if (type == ArrowType::Null || values_size == 0) return Status::ok();

  std::size_t at = out.size();
  out.resize(at + static_cast<std::size_t>(values_size));
  switch (type) {
    case ArrowType::Boolean: {
      std::uint8_t bits = 0;
      int count = 0;
      for (std::size_t i = 0; i < rows; ++i) {
        if (!slice.valid[i]) continue;
        if (slice.values[i] != 0) bits = static_cast<std::uint8_t>(bits | (1u << count));
        if (++count == 8) {
          out[at++] = static_cast<char>(bits);
          bits = 0;
          count = 0;
        }
      }
      if (count > 0) out[at++] = static_cast<char>(bits);
      break;
    }
    case ArrowType::Int64:
    case ArrowType::Float64:
      if (slice.nulls == 0) {
        std::memcpy(out.data() + at, slice.values.data(), slice.values.size());
        break;
      }
      for (std::size_t i = 0; i < rows; ++i) {
        if (!slice.valid[i]) continue;
        std::memcpy(out.data() + at, slice.values.data() + 8 * i, 8);
        at += 8;
      }
      break;
    case ArrowType::Utf8: {
      std::uint64_t text_end = slice.text_start;
      for (std::size_t i = 0; i < rows; ++i) {
        const std::uint64_t text_begin = text_end;
        text_end = slice.ends[i];
        if (!slice.valid[i]) continue;
        const std::size_t length = static_cast<std::size_t>(text_end - text_begin);
        append_u32_at(out, at, static_cast<std::uint32_t>(length));
        std::memcpy(out.data() + at + 4, slice.text.data() + (text_begin - slice.text_start), length);
        at += 4 + length;
      }
      break;
    }
    case ArrowType::Null: break;
  }
  return Status::ok();
}

void write_schema(ThriftCompactWriter& meta, const std::vector<ColumnarField>& fields) {
  meta.begin_list_field(2, ThriftType::Struct, fields.size() + 1);
  meta.begin_struct_element();
  meta.field_binary(4, kParquetRootName);
  meta.field_i32(5, static_cast<std::int32_t>(fields.size()));
  meta.end_struct();
  for (const ColumnarField& column : fields) {
    meta.begin_struct_element();
    meta.field_i32(1, physical_type(column.type));
    meta.field_i32(3, kOptional);
    meta.field_binary(4, column.name);
    if (column.type == ArrowType::Utf8) {
      meta.field_i32(6, kConvertedUtf8);
      meta.begin_struct_field(10);
      meta.begin_struct_field(kLogicalTypeString);
      meta.end_struct();
      meta.end_struct();
    } else if (column.type == ArrowType::Null) {
      meta.begin_struct_field(10);
      meta.begin_struct_field(kLogicalTypeNull);
      meta.end_struct();
      meta.end_struct();
    }
    meta.end_struct();
  }
}

// One row group's metadata: its rows and the placement of its column chunks.
struct RowGroupPlacement {
  std::uint64_t rows = 0;
  std::vector<ChunkPlacement> chunks;
};

void write_row_groups(ThriftCompactWriter& meta, const std::vector<ColumnarField>& fields,
                      const std::vector<RowGroupPlacement>& groups) {
  meta.begin_list_field(4, ThriftType::Struct, groups.size());
  for (const RowGroupPlacement& group : groups) {
    std::uint64_t total_size = 0;
    for (const ChunkPlacement& chunk : group.chunks) total_size += chunk.size;
    meta.begin_struct_element();
    meta.begin_list_field(1, ThriftType::Struct, fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const ColumnarField& column = fields[i];
      const ChunkPlacement& chunk = group.chunks[i];
      meta.begin_struct_element();
      meta.field_i64(2, static_cast<std::int64_t>(chunk.offset));
      meta.begin_struct_field(3);
      meta.field_i32(1, physical_type(column.type));
      meta.begin_list_field(2, ThriftType::I32, 2);
      meta.i32_element(kEncodingPlain);
      meta.i32_element(kEncodingRle);
      meta.begin_list_field(3, ThriftType::Binary, 1);
      meta.binary_element(column.name);
      meta.field_i32(4, kCodecUncompressed);
      meta.field_i64(5, static_cast<std::int64_t>(group.rows));
      meta.field_i64(6, static_cast<std::int64_t>(chunk.size));
      meta.field_i64(7, static_cast<std::int64_t>(chunk.size));
      meta.field_i64(9, static_cast<std::int64_t>(chunk.offset));
      meta.end_struct();
      meta.end_struct();
    }
    meta.field_i64(2, static_cast<std::int64_t>(total_size));
    meta.field_i64(3, static_cast<std::int64_t>(group.rows));
    meta.end_struct();
  }
}

std::string base64(std::string_view bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t group = 0;
    for (std::size_t k = 0; k < 3; ++k) {
      group = (group << 8) | (k < n ? static_cast<std::uint8_t>(bytes[i + k]) : 0u);
    }
    for (std::size_t k = 0; k < 4; ++k) {
      out.push_back(k <= n ? kDigits[(group >> (18 - 6 * k)) & 0x3F] : '=');
    }
  }
  return out;
}

// Column chunks of one row group whose pages to plan, and once planned
// where they end: one column with values, or a run of columns without
// values (each one page of nulls, planned without reading anything).
struct ChunkPlan {
  std::size_t group = 0;
  std::size_t first_column = 0;
  std::size_t end_column = 0;
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
  std::vector<std::vector<std::uint64_t>> page_ends;  // by column of the run
  ColumnSlice slice;
  Status status;

  void clear() {
    first_column = end_column = 0;
    status = Status::ok();
  }
};

// Pages to encode, one after another: which, and once encoded their bytes.
// A job holds one page with values, or a run of up to kNullPagesPerJob pages
// of columns without values (a wide sheet has thousands of them, each a few
// bytes).
constexpr std::size_t kNullPagesPerJob = 256;

struct PagesWork {
  struct Page {
    std::size_t group;
    std::size_t column;
    std::uint64_t begin;
    std::uint64_t end;
  };
  std::vector<Page> pages;
  std::vector<std::size_t> sizes;  // of each page's bytes
  std::string bytes;
  ColumnSlice slice;
  Status status;

  void clear() {
    pages.clear();
    sizes.clear();
    bytes.clear();
    status = Status::ok();
  }
};

}  // namespace

Status write_parquet_file(const ColumnarTable& table, const ColumnarSink& sink, unsigned workers) {
  // Readers refuse a schema without a column besides its root, so a table
  // without columns (no rows, or rows without cells) is written with one
  // column of nulls.
  if (table.fields().empty()) {
    ColumnarTable one_column(nullptr, ColumnarTable::Store::Memory);
    if (table.row_count() > 0) {
      std::string piece;
      std::vector<ColumnarRow> rows(static_cast<std::size_t>(table.row_count()), ColumnarRow{nullptr, 0, 0});
      ColumnarPieceScratch scratch;
      encode_columnar_piece(rows.data(), rows.size(), nullptr, piece, scratch);
      if (Status added = one_column.add_piece(piece); !added) return added;
    }
    if (Status finished = one_column.finish({{"col0", ArrowType::Null}}); !finished) return finished;
    return write_parquet_file(one_column, sink, workers);
  }
  const std::vector<ColumnarField>& fields = table.fields();
  CountingSink out(sink);
  if (Status magic = out.write("PAR1"); !magic) return magic;

  // Row groups of fixed size; a table without rows still has one, of no rows.
  std::vector<RowGroupPlacement> groups;
  std::uint64_t begin = 0;
  do {
    const std::uint64_t end = std::min(table.row_count(), begin + kParquetRowGroupRows);
    RowGroupPlacement group;
    group.rows = end - begin;
    group.chunks.resize(fields.size());
    groups.push_back(std::move(group));
    begin = end;
  } while (begin < table.row_count());

  // Where every chunk's pages end, then the pages themselves, both on the
  // workers; the pages are written in file order. A chunk's pages are
  // handed on as soon as it is planned, so the writing starts with the
  // first column's plan, not after the last's. A page is the unit of work
  // so that what is in hand at once is a few pages, not whole chunks.
  const std::size_t threads = workers > 1 ? std::min(workers, kMostPageWorkers) : 0;
  OrderedPieces<PagesWork> jobs(
      threads,
      [&table](PagesWork& job) {
        for (const PagesWork::Page& page : job.pages) {
          const std::size_t before = job.bytes.size();
          job.status = encode_page(table, page.column, page.begin, page.end, job.slice, job.bytes);
          if (!job.status) return;
          job.sizes.push_back(job.bytes.size() - before);
        }
      },
      [&out, &groups](PagesWork& job) {
        if (!job.status) return job.status;
        std::uint64_t at = out.written();
        for (std::size_t i = 0; i < job.pages.size(); ++i) {
          const PagesWork::Page& page = job.pages[i];
          ChunkPlacement& placement = groups[page.group].chunks[page.column];
          if (placement.size == 0) placement.offset = at;
          placement.size += job.sizes[i];
          at += job.sizes[i];
        }
        return out.write(job.bytes);
      });
  OrderedPieces<ChunkPlan> plans(
      threads,
      [&table](ChunkPlan& plan) {
        plan.page_ends.resize(plan.end_column - plan.first_column);
        for (std::size_t c = plan.first_column; c < plan.end_column && plan.status; ++c) {
          plan.status =
              plan_chunk_pages(table, c, plan.begin, plan.end, plan.slice, plan.page_ends[c - plan.first_column]);
        }
      },
      [&jobs, &fields](ChunkPlan& plan) {
        if (!plan.status) return plan.status;
        for (std::size_t c = plan.first_column; c < plan.end_column; ++c) {
          const bool null_column = fields[c].type == ArrowType::Null;
          std::uint64_t page_begin = plan.begin;
          for (std::uint64_t page_end : plan.page_ends[c - plan.first_column]) {
            PagesWork& job = jobs.filling();
            job.pages.push_back(PagesWork::Page{plan.group, c, page_begin, page_end});
            if (!null_column || job.pages.size() >= kNullPagesPerJob) {
              if (Status submitted = jobs.submit(); !submitted) return submitted;
            }
            page_begin = page_end;
          }
        }
        return Status::ok();
      });
  std::uint64_t group_begin = 0;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const std::uint64_t group_end = group_begin + groups[g].rows;
    for (std::size_t c = 0; c < fields.size(); ++c) {
      const bool null_column = fields[c].type == ArrowType::Null;
      ChunkPlan* plan = &plans.filling();
      // A run of columns without values takes this one too, up to a job's worth.
      if (plan->end_column > plan->first_column &&
          (!null_column || plan->end_column - plan->first_column >= kNullPagesPerJob)) {
        if (Status submitted = plans.submit(); !submitted) return submitted;
        plan = &plans.filling();
      }
      if (plan->end_column == plan->first_column) {
        plan->group = g;
        plan->first_column = c;
        plan->begin = group_begin;
        plan->end = group_end;
      }
      plan->end_column = c + 1;
      if (!null_column) {
        if (Status submitted = plans.submit(); !submitted) return submitted;
      }
    }
    if (plans.filling().end_column > plans.filling().first_column) {
      if (Status submitted = plans.submit(); !submitted) return submitted;
    }
    group_begin = group_end;
  }
  if (Status finished = plans.finish(); !finished) return finished;
  if (!jobs.filling().pages.empty()) {
    if (Status submitted = jobs.submit(); !submitted) return submitted;
  }
  if (Status finished = jobs.finish(); !finished) return finished;

  std::string metadata;
  ThriftCompactWriter meta(metadata);
  meta.field_i32(1, 1);
  write_schema(meta, fields);
  meta.field_i64(3, static_cast<std::int64_t>(table.row_count()));
  write_row_groups(meta, fields, groups);
  // The Arrow schema, so that Arrow readers give back the types as written.
  meta.begin_list_field(5, ThriftType::Struct, 1);
  meta.begin_struct_element();
  meta.field_binary(1, kParquetArrowSchemaKey);
  meta.field_binary(2, base64(arrow_schema_message(fields)));
  meta.end_struct();
  meta.field_binary(6, kParquetCreatedBy);
  meta.end_struct();
  append_u32(metadata, static_cast<std::uint32_t>(metadata.size()));
  metadata += "PAR1";
  return out.write(metadata);
}

Status append_parquet_file(std::string& out, const ArrowTable& table) {
  auto columnar = columnar_table_of(table);
  if (!columnar) return columnar.status();
  const std::size_t file_start = out.size();
  Status written = write_parquet_file(columnar.value(), [&out](std::string_view bytes) {
    out.append(bytes);
    return Status::ok();
  }, 1);
  if (!written) out.resize(file_start);
  return written;
}

}  // namespace qv
