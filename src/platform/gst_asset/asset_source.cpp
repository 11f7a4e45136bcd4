// A GStreamer source for asset:// URLs, loaded by the web process so that audio and video
// elements can play local files: WebKit's media pipeline reads only the URL schemes that have a
// GStreamer source, and the application's own scheme handlers do not reach it. The file is
// named and admitted exactly as the asset:// scheme does it (scope from ZELMORVIN_ASSET_SCOPE,
// one pattern per line), and read with random access so media can seek.
#include <fcntl.h>
#include <gst/base/gstbasesrc.h>
#include <gst/gst.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "core/regular_file.hpp"
#include "platform/asset_path.hpp"

namespace {

// Instance data: the URL given through the URI handler, the open file's descriptor (-1 when
// closed) and its size in bytes, read once at start.
struct AssetSource {
  GstBaseSrc parent;
  gchar* uri;
  int fd;
  guint64 size;
};

struct AssetSourceClass {
  GstBaseSrcClass parent_class;
};

void uri_handler_init(gpointer iface, gpointer);

// Registers the type with GstBaseSrc as parent and adds the URI handler interface, whose vtable
// uri_handler_init fills.
G_DEFINE_TYPE_WITH_CODE(AssetSource, asset_source, GST_TYPE_BASE_SRC,
                        G_IMPLEMENT_INTERFACE(GST_TYPE_URI_HANDLER, uri_handler_init))

AssetSource* self_of(gpointer p) {
  // Valid because each struct starts with its parent, so a GstBaseSrc, GObject or handler pointer
  // to the instance is also an AssetSource pointer.
  return reinterpret_cast<AssetSource*>(p);
}

// Read anew at each start; an unset variable gives an empty list, and blank lines are dropped.
std::vector<std::string> configured_scope() {
  std::vector<std::string> scope;
  const char* text = std::getenv("ZELMORVIN_ASSET_SCOPE");
  std::istringstream lines(text ? text : "");
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) scope.push_back(line);
  return scope;
}

// The path part of "asset://host/<encoded path>".
std::string url_path(const std::string& uri) {
  size_t start = uri.find("://");
  if (start == std::string::npos) return "";
  size_t slash = uri.find('/', start + 3);
  return slash == std::string::npos ? "" : uri.substr(slash);
}

gboolean source_start(GstBaseSrc* base) {
  AssetSource* self = self_of(base);
  auto path =
      zv::platform::asset_file_path(url_path(self->uri ? self->uri : ""), configured_scope());
  // A path refused by asset_file_path fails the start with its own reason as the error message.
  if (!path) {
    GST_ELEMENT_ERROR(base, RESOURCE, NOT_FOUND, ("%s", path.error().c_str()), (nullptr));
    return FALSE;
  }
  // Regular files only, and never blocking on a FIFO put in the media file's place.
  auto file = zv::open_regular_file(*path, O_RDONLY, zv::Links::Follow);
  struct stat st {};
  if (!file || ::fstat(file->get(), &st) != 0) {
    GST_ELEMENT_ERROR(base, RESOURCE, OPEN_READ, ("cannot read %s", path->c_str()), (nullptr));
    return FALSE;
  }
  // From here the source owns the descriptor; stop or finalize closes it, and the size stays fixed
  // even if the file grows.
  self->fd = file->release();
  self->size = static_cast<guint64>(st.st_size);
  return TRUE;
}

gboolean source_stop(GstBaseSrc* base) {
  AssetSource* self = self_of(base);
  if (self->fd >= 0) ::close(self->fd);
  self->fd = -1;
  return TRUE;
}

gboolean source_get_size(GstBaseSrc* base, guint64* size) {
  AssetSource* self = self_of(base);
  if (self->fd < 0) return FALSE;
  *size = self->size;
  return TRUE;
}

gboolean source_is_seekable(GstBaseSrc*) {
  // Seeking only needs fill to honour its offset, which pread does without moving a file position.
  return TRUE;
}

GstFlowReturn source_fill(GstBaseSrc* base, guint64 offset, guint length, GstBuffer* buffer) {
  AssetSource* self = self_of(base);
  // Example: size 100000, offset 65536, length 65536: pread returns 34464 bytes, the buffer is
  // shrunk to them and marked 65536 to 100000; the next call at 100000 ends the stream.
  if (offset >= self->size) return GST_FLOW_EOS;
  GstMapInfo map;
  if (!gst_buffer_map(buffer, &map, GST_MAP_WRITE)) return GST_FLOW_ERROR;
  ssize_t n;
  do {
    n = ::pread(self->fd, map.data, length, static_cast<off_t>(offset));
  } while (n < 0 && errno == EINTR);
  gst_buffer_unmap(buffer, &map);
  if (n < 0) {
    GST_ELEMENT_ERROR(base, RESOURCE, READ, ("read failed"), (nullptr));
    return GST_FLOW_ERROR;
  }
  if (n == 0) return GST_FLOW_EOS;
  gst_buffer_set_size(buffer, n);
  GST_BUFFER_OFFSET(buffer) = offset;
  GST_BUFFER_OFFSET_END(buffer) = offset + static_cast<guint64>(n);
  return GST_FLOW_OK;
}

void source_finalize(GObject* object) {
  AssetSource* self = self_of(object);
  g_free(self->uri);
  if (self->fd >= 0) ::close(self->fd);
  G_OBJECT_CLASS(asset_source_parent_class)->finalize(object);
}

// Wires the GstBaseSrc steps: start opens, fill reads at an offset, stop closes; the single source
// pad accepts any caps.
void asset_source_class_init(AssetSourceClass* klass) {
  static GstStaticPadTemplate src_template =
      GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);
  GstElementClass* element = GST_ELEMENT_CLASS(klass);
  gst_element_class_add_static_pad_template(element, &src_template);
  gst_element_class_set_static_metadata(element, "Zelmorvin asset source", "Source/File",
                                        "Reads the local files of asset:// URLs", "Zelmorvin");
  GstBaseSrcClass* base = GST_BASE_SRC_CLASS(klass);
  base->start = source_start;
  base->stop = source_stop;
  base->get_size = source_get_size;
  base->is_seekable = source_is_seekable;
  base->fill = source_fill;
  G_OBJECT_CLASS(klass)->finalize = source_finalize;
}

void asset_source_init(AssetSource* self) {
  self->uri = nullptr;
  self->fd = -1;
  self->size = 0;
  gst_base_src_set_format(GST_BASE_SRC(self), GST_FORMAT_BYTES);
  // Bytes format and a 64 KiB block size, the length fill is asked for by default.
  gst_base_src_set_blocksize(GST_BASE_SRC(self), 64 * 1024);
}

GstURIType uri_type(GType) {
  return GST_URI_SRC;
}

const gchar* const* uri_protocols(GType) {
  static const gchar* const protocols[] = {"asset", nullptr};
  return protocols;
}

gchar* uri_get(GstURIHandler* handler) {
  return g_strdup(self_of(handler)->uri);
}

gboolean uri_set(GstURIHandler* handler, const gchar* uri, GError** error) {
  AssetSource* self = self_of(handler);
  // The URL may change only while stopped, since start reads it once to open the file.
  if (GST_STATE(self) != GST_STATE_NULL && GST_STATE(self) != GST_STATE_READY) {
    g_set_error(error, GST_URI_ERROR, GST_URI_ERROR_BAD_STATE, "the source is already running");
    return FALSE;
  }
  g_free(self->uri);
  self->uri = g_strdup(uri);
  return TRUE;
}

void uri_handler_init(gpointer iface, gpointer) {
  auto* handler = static_cast<GstURIHandlerInterface*>(iface);
  handler->get_type = uri_type;
  handler->get_protocols = uri_protocols;
  handler->get_uri = uri_get;
  handler->set_uri = uri_set;
}

gboolean plugin_init(GstPlugin* plugin) {
  // Primary rank makes this element a strong candidate when GStreamer picks a source for an asset
  // URI.
  return gst_element_register(plugin, "zvassetsrc", GST_RANK_PRIMARY, asset_source_get_type());
}

}  // namespace

// GST_PLUGIN_DEFINE reads the PACKAGE macro for the plugin's description.
#define PACKAGE "zelmorvin-velsario"
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, zvasset,
                  "Local files of asset:// URLs for the application's media", plugin_init, "1.0",
                  "unknown", "zelmorvin-velsario", "https://zelmorvin.com")
