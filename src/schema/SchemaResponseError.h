#pragma once

#include "core/Error.h"

namespace larkspire {

// The structured-data comparison could not use the model's answer; the description is
// the message itself.
class SchemaResponseError : public MessageError
{
public:
    using MessageError::MessageError;
};

} // namespace larkspire
