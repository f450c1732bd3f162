"""The pixels of an X window dump (`xwd -root`), for the window checks under Xvfb."""
import struct


def load(path):
    """A function giving the (red, green, blue) of the pixel at x, y of the dump."""
    data = open(path, "rb").read()
    fields = struct.unpack(">25I", data[:100])
    header_size, byte_order, bits_per_pixel = fields[0], fields[7], fields[11]
    bytes_per_line, ncolors = fields[12], fields[19]
    step = bits_per_pixel // 8
    assert step in (3, 4), bits_per_pixel
    pixels = data[header_size + 12 * ncolors:]

    def rgb(x, y):
        at = y * bytes_per_line + step * x
        if byte_order == 0:
            return pixels[at + 2], pixels[at + 1], pixels[at]
        return pixels[at + step - 3], pixels[at + step - 2], pixels[at + step - 1]

    return rgb
