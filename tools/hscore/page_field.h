// Finds the value of a form field in an HTML page: the "value" attribute of
// the first <input> element whose "name" attribute is the field's name.
#pragma once

#include <optional>
#include <string>

namespace hs::tool {

// The field's value with its character references decoded, or nothing when
// no <input> outside a comment carries that name. Element and attribute
// names are matched ignoring ASCII case, the field name exactly (as a form
// sends it); values may be quoted with '"' or '\'' or unquoted. A field
// without a value attribute gives an empty text.
std::optional<std::string> FindFormField(const std::string& page, const std::string& name);

}  // namespace hs::tool
