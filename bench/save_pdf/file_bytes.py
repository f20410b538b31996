"""The bytes the "save_pdf_file" benchmarks hand over: a PDF header and then
bytes of every value, as a PDF's compressed streams hold them, made by a
xorshift generator that the page's script repeats (PAGE_SCRIPT), so that the
page can make them itself and the file written can be compared."""

HEADER = b"%PDF-1.4\n"


def file_bytes(size):
    out = bytearray(HEADER)
    state = 2463534242
    for _ in range(size - len(HEADER)):
        state ^= (state << 13) & 0xFFFFFFFF
        state ^= state >> 17
        state ^= (state << 5) & 0xFFFFFFFF
        out.append(state & 0xFF)
    return bytes(out)


# window.__fileBytes(size): the same bytes as a Uint8Array.
PAGE_SCRIPT = """
window.__fileBytes = (size) => {
  const header = [37, 80, 68, 70, 45, 49, 46, 52, 10];
  const out = new Uint8Array(size);
  out.set(header);
  let state = 2463534242;
  for (let i = header.length; i < size; i++) {
    state = (state ^ (state << 13)) >>> 0;
    state = (state ^ (state >>> 17)) >>> 0;
    state = (state ^ (state << 5)) >>> 0;
    out[i] = state & 0xFF;
  }
  return out;
};
"""
