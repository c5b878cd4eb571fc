/*
 * Generates a random UUID with libuuid and returns it as upper-case text in braces.
 */
#include "platform/apGuid.h"

#include <uuid/uuid.h>

namespace qv {

std::string createGuidText() {
    uuid_t id;
    uuid_generate_random(id);
    // 36 characters plus the terminating zero that uuid_unparse_upper writes.
    char text[37];
    uuid_unparse_upper(id, text);
    return "{" + std::string(text) + "}";
}

} // namespace qv
