// Element indices in a VertexBuffer, uploaded and mapped through GL_ELEMENT_ARRAY_BUFFER.
#pragma once

#include <GLTarrow/gpu/AttributeArray.h>

namespace Tarrow {

/** An AttributeArray of indices; other index types go through AttributeArray::init. */
class IndexStream : public AttributeArray {
public:
    IndexStream() = default;

    /** 32-bit indices, drawn as unsigned. */
    IndexStream(const Array<int>& indices, const std::shared_ptr<VertexBuffer>& area);

    GLenum bufferTarget() const override { return GL_ELEMENT_ARRAY_BUFFER; }
};

} // namespace Tarrow
