#include "gtk/backend.hpp"

namespace shell::gtk {

GdkPixbuf* window_icon(const ImageRef& icon) {
    return gdk_pixbuf_new_from_data(const_cast<guchar*>(icon.rgba.data()), GDK_COLORSPACE_RGB, TRUE, 8,
                                    static_cast<int>(icon.width), static_cast<int>(icon.height),
                                    static_cast<int>(icon.width * 4), nullptr, nullptr);
}

}  // namespace shell::gtk
