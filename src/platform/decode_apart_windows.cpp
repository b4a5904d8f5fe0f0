// Decoding apart on Windows.
#include "platform/decode_apart.hpp"

namespace zorvanel {

PictureFault decode_apart(PictureStream& stream, PictureFormat format, Reduction& reduction,
                          PictureFault (*read)(PictureStream&, PictureFormat, Reduction&)) {
    return read(stream, format, reduction);
}

} // namespace zorvanel
