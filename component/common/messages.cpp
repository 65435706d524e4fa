/*
 * Formats an unresolved-reference line in a stack buffer, which must outlive the Write that reads
 * its view.
 */
#include "common/messages.h"

namespace kvx {

void WriteReferenceMessage(const Ctx& ctx, const SourcePos& pos, std::string_view text) {
  MessageBuffer buf;
  const std::string_view line = FormatReferenceMessage(buf, pos, text);
  ctx.cm.MessageLog()->Write(line);
}

}  // namespace kvx
