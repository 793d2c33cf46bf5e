#include "gtk/backend.hpp"

namespace shell::gtk {

GdkPixbuf* window_icon(const ImageRef& icon) {
    return gdk_pixbuf_new_from_data(const_cast<guchar*>(icon.rgba.data()), GDK_COLORSPACE_RGB, TRUE, 8,
                                    static_cast<int>(icon.width), static_cast<int>(icon.height),
                                    static_cast<int>(icon.width * 4), nullptr, nullptr);
}

std::string window_icon_png(const ImageRef& image) {
    GdkPixbuf* pixbuf = window_icon(image);
    gchar* buffer = nullptr;
    gsize size = 0;
    std::string png;
    if (pixbuf && gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, nullptr)) png.assign(buffer, size);
    g_free(buffer);
    if (pixbuf) g_object_unref(pixbuf);
    return png;
}

}  // namespace shell::gtk
