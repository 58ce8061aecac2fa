#include "net/CompressStage.h"

#include <zlib.h>

#include <algorithm>

#include "net/CipherStage.h"

namespace {

// Piece sizes of the transforms: they bound zlib's work per call, and the
// deflate input pieces fix where the sync-flush points fall in the output.
constexpr size_t kDeflateInputPiece = 32768;
constexpr size_t kDeflateOutputPiece = 4096;
constexpr size_t kInflateInputPiece = 4096;
constexpr size_t kInflateOutputPiece = 32768;

// Lets zlib write up to `room` bytes at the end of out.
void OpenOutput(z_stream& stream, CByteStream& out, size_t room) {
  size_t at = out.GetSize();
  out.Resize(at + room);
  stream.next_out = out.GetData(at);
  stream.avail_out = static_cast<uInt>(room);
}

// Drops the part of the last output piece that zlib did not fill.
void CloseOutput(const z_stream& stream, CByteStream& out) {
  out.Resize(out.GetSize() - stream.avail_out);
}

}  // namespace

int ZlibCompress(const uint8_t* data, size_t length, CByteStream& out) {
  out.Resize(0);
  z_stream stream{};
  if (deflateInit(&stream, Z_DEFAULT_COMPRESSION) != Z_OK) return 0;
  bool ok = true;
  for (size_t at = 0; ok && at < length; at += kDeflateInputPiece) {
    stream.next_in = const_cast<Bytef*>(data + at);
    stream.avail_in = static_cast<uInt>(std::min(kDeflateInputPiece, length - at));
    do {
      OpenOutput(stream, out, kDeflateOutputPiece);
      ok = deflate(&stream, Z_SYNC_FLUSH) == Z_OK;
      CloseOutput(stream, out);
    } while (ok && stream.avail_out == 0);
  }
  deflateEnd(&stream);
  if (!ok) out.Resize(0);
  return out.GetSize() ? 1 : 0;
}

int ZlibDecompress(const uint8_t* data, size_t length, size_t maxOutput, CByteStream& out) {
  out.Resize(0);
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return 0;
  size_t fed = 0;
  // A new input piece is fed whenever the last one is used up, even when the
  // call that used it also filled its output piece: stopping there would cut
  // the message short. After the last piece, calls go on while they fill their
  // output, since more may wait inside zlib.
  bool pending = false;
  while (out.GetSize() < maxOutput) {
    if (stream.avail_in == 0 && fed < length) {
      stream.next_in = const_cast<Bytef*>(data + fed);
      stream.avail_in = static_cast<uInt>(std::min(kInflateInputPiece, length - fed));
      fed += stream.avail_in;
    } else if (stream.avail_in == 0 && !pending) {
      break;
    }
    OpenOutput(stream, out, std::min(kInflateOutputPiece, maxOutput - out.GetSize()));
    int result = inflate(&stream, Z_SYNC_FLUSH);
    pending = stream.avail_out == 0;
    CloseOutput(stream, out);
    // Z_OK: go on. Z_BUF_ERROR comes only once the input is used up and
    // nothing waits inside zlib; any other result ends the inflation with what
    // came out so far.
    if (result != Z_OK) break;
  }
  inflateEnd(&stream);
  return out.GetSize() ? 1 : 0;
}

int CCompressStage::Transform(const uint8_t* data, size_t length, CByteStream& out, uint32_t flags,
                              size_t maxOutput) {
  if (!(flags & CODEC_COMPRESS_ZLIB)) return 0;
  bool encode = flags & CODEC_STAGE_ENCODE;
  bool decode = flags & CODEC_STAGE_DECODE;
  if (encode == decode) return 0;
  return encode ? ZlibCompress(data, length, out) : ZlibDecompress(data, length, maxOutput, out);
}
