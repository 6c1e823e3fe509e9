// The Any value: construction, sharing and detaching, placeholders, access, changes, checks, equality.
#include <Tarrow/core/Any.h>

#include "AnyData.h"

#include <Tarrow/core/MemoryManager.h>
#include <Tarrow/core/SizeClassMemoryManager.h>
#include <Tarrow/core/debugAssert.h>

#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <tuple>
#include <unordered_set>

namespace Tarrow {

namespace {

// Data::bracket points at one of these three pairs. The constructor maps a caller's brackets text
// onto these pointers, so data never holds its own copy of the bracket text.
const char* const parentheses = "()";
const char* const braces = "{}";
const char* const squareBrackets = "[]";

/**
 Where data blocks, table nodes and buckets and element blocks come from. A parsed file makes
 them by the hundred thousand and frees them together, which the size-class pool serves with a
 pop and a push. Builds that send every allocation to the C heap, so that AddressSanitizer
 watches each block, use the default manager instead.
*/
const std::shared_ptr<MemoryManager>& treeMemoryManager() {
#ifdef TARROW_SYSTEM_ALLOCATOR
    // One manager is made on the first call and shared by every later caller through the returned
    // reference.
    static const std::shared_ptr<MemoryManager> manager = MemoryManager::create();
#else
    static const std::shared_ptr<MemoryManager> manager = SizeClassMemoryManager::create();
#endif
    return manager;
}

// Each block from here must go back through freeData under the same build setting. Data::create
// builds the Data inside it with placement new.
void* allocateData() {
#ifdef TARROW_SYSTEM_ALLOCATOR
    return treeMemoryManager()->alloc(sizeof(Any::Data));
#else
    return SizeClassMemoryManager::allocate(sizeof(Any::Data));
#endif
}

void freeData(void* block) {
#ifdef TARROW_SYSTEM_ALLOCATOR
    treeMemoryManager()->free(block);
#else
    SizeClassMemoryManager::release(block);
#endif
}

// These shared empties are returned by reference when a value has no data, so accessors can hand
// out const references without allocating.
const Any::Source& emptySource() {
    static const Any::Source source;
    return source;
}

const String& emptyString() {
    static const String text;
    return text;
}

const Any::AnyTable& emptyTable() {
    static const Any::AnyTable table;
    return table;
}

// Maps only ASCII 'a'..'z' to 'A'..'Z'. Every other byte, including those of 128 and above, comes
// back unchanged.
int upperLetter(int c) {
    return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c;
}

// For example, text "Vector3" with prefix "vec" compares V/v, e/e and c/c, and gives true. A
// prefix longer than the text gives false at once, and an empty prefix gives true.
bool beginsWithIgnoringLetterCase(const String& text, const String& prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (size_t i = 0; i < prefix.size(); ++i) {
        // The bytes go through unsigned char so that bytes above 127 do not become negative ints
        // before they are compared.
        if (upperLetter(static_cast<unsigned char>(text[i])) != upperLetter(static_cast<unsigned char>(prefix[i]))) {
            return false;
        }
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Source file names

const String* internSourceFilename(const String& filename) {
    // Every empty name maps to null, and Data::sourceFilename turns null back into "".
    if (filename.empty()) {
        return nullptr;
    }
    // Never destroyed: values may outlive static destruction, and their names must stay valid.
    static std::mutex* const mutex = new std::mutex;
    static std::unordered_set<String>* const names = new std::unordered_set<String>;
    const std::lock_guard<std::mutex> lock(*mutex);
    // For a duplicate name, insert returns the element already stored, so each distinct name is
    // kept once. unordered_set nodes keep their addresses across rehashing, so the returned
    // pointer stays valid as more names arrive.
    return &*names->insert(filename).first;
}

namespace {

/**
 The Source of a position kept in a value without data. Made on first request and kept, like the
 interned names, for the life of the program: positions are asked for rarely (mostly to report
 bad input), and the value itself stays untouched, so a const value is never written to.
*/
const Any::Source& spelledSource(const String* file, int line, int character) {
    // Entries are never erased and std::map nodes do not move, so every returned reference stays
    // valid for the life of the program. The mutex serialises concurrent callers.
    static std::mutex* const mutex = new std::mutex;
    static auto* const sources = new std::map<std::tuple<const String*, int, int>, Any::Source>;
    const std::lock_guard<std::mutex> lock(*mutex);
    // try_emplace builds a Source only for a new position. A repeated request, such as two for
    // (file, 12, 4), returns the same object.
    const auto [entry, made] = sources->try_emplace(std::make_tuple(file, line, character));
    if (made) {
        entry->second = Any::Source{file != nullptr ? *file : String(), line, character};
    }
    return entry->second;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Data

Any::Data::Data(Type type) : type(type) {}

Any::Data::~Data() {
    // Deleting m_extra also frees the spelled-out Source that it holds through unique_ptr.
    delete m_extra;
}

// Without an Extra block, this accessor and the next two return the shared empty string, so
// reading them never allocates the block.
const String& Any::Data::comment() const {
    return m_extra != nullptr ? m_extra->comment : emptyString();
}

const String& Any::Data::includeLine() const {
    return m_extra != nullptr ? m_extra->includeLine : emptyString();
}

const String& Any::Data::placeholderKey() const {
    return m_extra != nullptr ? m_extra->placeholderKey : emptyString();
}

// This is the only place an Extra is made. It is callable from const members such as source()
// because m_extra is mutable, and it lives until ~Data.
Any::Data::Extra& Any::Data::extra() const {
    if (m_extra == nullptr) {
        m_extra = new Extra;
    }
    return *m_extra;
}

const String& Any::Data::sourceFilename() const {
    return sourceFile != nullptr ? *sourceFile : emptyString();
}

// The first call spells the compact fields out into a Source. Later calls return that same object
// until setSource drops it, so a reference from an earlier call does not survive a change of
// position.
const Any::Source& Any::Data::source() const {
    Extra& kept = extra();
    if (kept.spelledSource == nullptr) {
        kept.spelledSource = std::make_unique<Source>(Source{sourceFilename(), sourceLine, sourceCharacter});
    }
    return *kept.spelledSource;
}

void Any::Data::dropSpelledSource() {
    if (m_extra != nullptr) {
        m_extra->spelledSource.reset();
    }
}

// For example, create(TABLE) gives "{}" with ';', and create(ARRAY, "[]", ';') gives "[]" with
// ';'. NIL, BOOLEAN and NUMBER keep a monostate value and a null bracket.
Any::Data* Any::Data::create(Type type, const char* bracket, char separator) {
    void* block = allocateData();
    alwaysAssert(block != nullptr, "Any::Data::create(): out of memory");
    Data* data = new (block) Data(type);
    switch (type) {
    case STRING:
        data->value.emplace<String>();
        break;
    case ARRAY:
        data->value.emplace<Array<Any>>(treeMemoryManager());
        data->bracket = parentheses;
        data->separator = ',';
        break;
    case TABLE:
        data->value.emplace<AnyTable>(treeMemoryManager());
        data->bracket = braces;
        data->separator = ';';
        break;
    // An empty container gets array-style defaults but no value; becomeContainer places an array
    // or a table into it later.
    case EMPTY_CONTAINER:
        data->bracket = parentheses;
        data->separator = ',';
        break;
    default:
        break;
    }
    if (bracket != nullptr) {
        data->bracket = bracket;
    }
    if (separator != '\0') {
        data->separator = separator;
    }
    return data;
}

namespace {

/** Asks for the first two cache lines of a block that is about to be read (its type, count, name and value). */
void prefetchData(const void* block) {
    if (block != nullptr) {
        __builtin_prefetch(block);
        __builtin_prefetch(static_cast<const char*>(block) + 64);
    }
}

} // namespace

void Any::Data::prefetchElements(const Data* data) {
    // Only data with a count of one is sure to be destroyed with its holder. Shared data survives,
    // so fetching its elements would be wasted.
    if (data == nullptr || data->referenceCount.load(std::memory_order_relaxed) != 1) {
        return;
    }
    if (const Array<Any>* elements = std::get_if<Array<Any>>(&data->value)) {
        const char* first = reinterpret_cast<const char*>(elements->begin());
        const char* end = reinterpret_cast<const char*>(elements->end());
        // Issues one prefetch for each 64-byte line from the first element to the end of the
        // block; an empty array issues none.
        for (const char* line = first; line < end; line += 64) {
            __builtin_prefetch(line);
        }
    }
}

void Any::Data::destroy(Data* data) {
    if (data != nullptr) {
        // The elements' blocks lie apart from each other; asked for all at once, their cache
        // misses overlap instead of coming one after another as each element is released.
        if (const Array<Any>* elements = std::get_if<Array<Any>>(&data->value)) {
            for (const Any& element : *elements) {
                prefetchData(element.m_data);
            }
            // Then, one level further, the element blocks of the elements that are arrays
            // (the rows of a matrix, the points of a track): their data has been asked for.
            for (const Any& element : *elements) {
                prefetchElements(element.m_data);
            }
        } else if (const AnyTable* entries = std::get_if<AnyTable>(&data->value)) {
            for (const auto& node : *entries) {
                prefetchData(node.value.m_data);
            }
            for (const auto& node : *entries) {
                prefetchElements(node.value.m_data);
            }
        }
        // The destructor destroys value, whose elements release their own data in turn, down the
        // whole tree. The prefetches above change only timing, not which blocks are freed.
        data->~Data();
        freeData(data);
    }
}

// The copy keeps the type, bracket, separator, name, position, comment and include line. The
// placeholder key and any spelled-out Source are not carried over.
Any::Data* Any::Data::clone() const {
    Data* copy = create(type, bracket, separator);
    if (m_extra != nullptr) {
        copy->m_extra = new Extra{m_extra->comment, m_extra->includeLine, String(), nullptr};
    }
    copy->name = name;
    copy->setSource(sourceFile, sourceLine, sourceCharacter);
    try {
        if (const String* text = std::get_if<String>(&value)) {
            std::get<String>(copy->value) = *text;
        } else if (const Array<Any>* elements = std::get_if<Array<Any>>(&value)) {
            // Copies by element assignment, so each element shares its data with the original.
            Array<Any>& target = std::get<Array<Any>>(copy->value);
            target.resize(size_t(elements->size()), false);
            for (int i = 0; i < elements->size(); ++i) {
                // Each assignment raises the element's count by one instead of copying its
                // subtree, so a clone costs one level of the tree.
                target[i] = (*elements)[i];
            }
        } else if (const AnyTable* entries = std::get_if<AnyTable>(&value)) {
            AnyTable& target = std::get<AnyTable>(copy->value);
            for (const auto& node : *entries) {
                target.set(node.key, node.value);
            }
        } else if (type == ARRAY || type == TABLE) {
            // An EMPTY_CONTAINER filled elsewhere: its value was made on first filling.
        }
    } catch (...) {
        // If copying throws partway, the partial copy is destroyed so its block is not lost, and
        // the exception goes on to the caller.
        destroy(copy);
        throw;
    }
    return copy;
}

// ---------------------------------------------------------------------------------------------------------------
// Exceptions

Any::KeyNotFound::KeyNotFound(const Data* data, const String& key, const String& message)
    : ParseError(data != nullptr ? data->sourceFilename() : String(), data != nullptr ? data->sourceLine : -1,
                 data != nullptr ? data->sourceCharacter : -1, message),
      key(key) {}

// For example, index 5 in a 3-element array gives "Index out of bounds: index = 5, array size =
// 3". Without data, the position is an empty file name with -1, -1.
Any::IndexOutOfBounds::IndexOutOfBounds(const Data* data, int index, int size)
    : ParseError(data != nullptr ? data->sourceFilename() : String(), data != nullptr ? data->sourceLine : -1,
                 data != nullptr ? data->sourceCharacter : -1,
                 format("Index out of bounds: index = %d, array size = %d", index, size)),
      index(index), size(size) {}

// ---------------------------------------------------------------------------------------------------------------
// Construction, copying and release

Any::Any(const char* text) {
    // A null pointer makes no data and leaves the type at its default.
    if (text != nullptr) {
        m_type = STRING;
        m_data = Data::create(STRING);
        std::get<String>(m_data->value) = text;
    }
}

Any::Any(const String& text) : m_data(Data::create(STRING)), m_type(STRING) {
    std::get<String>(m_data->value) = text;
}

// For example, Any(TABLE, "Foo", "", '\0') gets "{}" and ';'. Brackets other than the three pairs,
// or a separator other than ',' or ';', fail the assertion; if it returns, the type's default is
// used.
Any::Any(Type type, const String& name, const String& brackets, char separator) : m_type(type) {
    alwaysAssert(isContainerType(type), "Can only create ARRAY or TABLE from Type enum.");
    const char* bracket = nullptr;
    if (brackets.empty()) {
        bracket = (type == ARRAY) ? parentheses : braces;
    } else if (brackets == parentheses) {
        bracket = parentheses;
    } else if (brackets == braces) {
        bracket = braces;
    } else if (brackets == squareBrackets) {
        bracket = squareBrackets;
    } else {
        alwaysAssert(false, "illegal brackets: " + brackets);
        bracket = (type == ARRAY) ? parentheses : braces;
    }
    if (separator == '\0') {
        separator = (type == ARRAY) ? ',' : ';';
    } else if (separator != ',' && separator != ';') {
        alwaysAssert(false, "illegal separator: " + String(1, separator));
        separator = (type == ARRAY) ? ',' : ';';
    }
    // If the type assertion returned for a non-container type, both the data and m_type fall back
    // to ARRAY.
    m_data = Data::create(isContainerType(type) ? type : ARRAY, bracket, separator);
    if (!isContainerType(type)) {
        m_type = ARRAY;
    }
    m_data->name = name;
}

// The data pointer is shared and its count raised by one; no part of the tree is copied.
Any::Any(const Any& other) {
    other.beforeRead();
    copyFields(other);
    m_data = other.m_data;
    if (m_data != nullptr) {
        m_data->referenceCount.fetch_add(1);
    }
}

// The count is unchanged because the reference moves here. The source is left as NIL with no data,
// so its destructor releases nothing.
Any::Any(Any&& other) {
    other.beforeRead();
    copyFields(other);
    m_data = other.m_data;
    other.m_data = nullptr;
    other.m_type = NIL;
}

// Whichever holder brings the count to zero destroys the block. m_data is set to null so that a
// second release does nothing.
void Any::release() {
    if (m_data != nullptr) {
        // The sole holder skips the atomic decrement: no other value holds the data, so none can
        // change the count meanwhile. A locked decrement would also keep the processor from
        // reaching ahead to the next blocks while a tree is destroyed.
        if (m_data->referenceCount.load(std::memory_order_acquire) == 1 ||
            m_data->referenceCount.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            Data::destroy(m_data);
        }
        m_data = nullptr;
    }
}

// Precondition: the caller has already accounted for other's reference, either by raising the
// count or by taking other's reference, because this method only stores the pointer.
void Any::takeOver(const Any& other) {
    // An assigned placeholder becomes an ordinary entry; replaced included data writes its contents.
    m_placeholder = false;
    if (m_data != nullptr && m_data->hasIncludeLine() && m_data != other.m_data) {
        m_data->extra().includeLine.clear();
    }
    release();
    copyFields(other);
    m_data = other.m_data;
}

Any& Any::operator=(const Any& other) {
    other.beforeRead();
    if (this == &other) {
        return *this;
    }
    // Raising the count before takeOver releases the old data matters when both values share one
    // block. For example, a count of 2 goes to 3, release drops it back to 2, and the block
    // survives instead of being freed and then stored.
    if (other.m_data != nullptr) {
        other.m_data->referenceCount.fetch_add(1);
    }
    takeOver(other);
    return *this;
}

Any& Any::operator=(Any&& other) {
    other.beforeRead();
    if (this == &other) {
        return *this;
    }
    // other's reference moves here as it stands. Emptying other afterwards keeps the count from
    // being dropped twice.
    takeOver(other);
    other.m_data = nullptr;
    other.m_type = NIL;
    return *this;
}

Any& Any::operator=(Type type) {
    switch (type) {
    case NIL:
        *this = Any();
        break;
    case ARRAY:
    case TABLE:
    case EMPTY_CONTAINER:
        *this = Any(type);
        break;
    default:
        alwaysAssert(false, "Can only assign NIL, TABLE, or ARRAY Type enum.");
        break;
    }
    return *this;
}

void Any::throwPlaceholder() const {
    alwaysAssert(m_data != nullptr, "Corrupt placeholder");
    // The position reported is the table's, which was copied in when non-const operator[] made the
    // placeholder.
    const String& key = m_data != nullptr ? m_data->placeholderKey() : emptyString();
    throw KeyNotFound(m_data, key, "Key \"" + key + "\" not found in operator[] lookup.");
}

void Any::ensureData() {
    // Numbers, booleans and nil hold no data, but a name or comment needs a block. One of the
    // value's own type is made and given the position kept in the value's own fields.
    if (m_data == nullptr) {
        m_data = Data::create(m_type);
        m_data->setSource(m_sourceFile, m_sourceLine, m_sourceCharacter);
    }
}

// Copy-on-write: when the count is above one, a private clone replaces the shared block and
// release drops this value's share. With a count of one, or with no data, nothing changes.
void Any::detach() {
    if (m_data != nullptr && m_data->referenceCount.load() > 1) {
        Data* copy = m_data->clone();
        release();
        m_data = copy;
    }
}

// Only an empty container gets a value placed in its data and its data type changed. The data may
// be shared, so other holders see the change through type(). For any other type, only m_type is
// set; callers verify the type first.
void Any::becomeContainer(Type type) {
    if (this->type() == EMPTY_CONTAINER) {
        if (type == ARRAY) {
            m_data->value.emplace<Array<Any>>(treeMemoryManager());
        } else {
            m_data->value.emplace<AnyTable>(treeMemoryManager());
        }
        m_data->type = type;
    }
    m_type = type;
}

// Precondition: data exists and holds an array. std::get throws bad_variant_access otherwise;
// tableValue has the same rule for tables.
Array<Any>& Any::arrayValue() const {
    return std::get<Array<Any>>(m_data->value);
}

Any::AnyTable& Any::tableValue() const {
    return std::get<AnyTable>(m_data->value);
}

// ---------------------------------------------------------------------------------------------------------------
// Reading

const char* Any::typeToString(Type type) {
    // EMPTY_CONTAINER has no case here and reaches the default; requiredTypeName covers it.
    switch (type) {
    case NIL: return "NIL";
    case BOOLEAN: return "BOOLEAN";
    case NUMBER: return "NUMBER";
    case STRING: return "STRING";
    case ARRAY: return "ARRAY";
    case TABLE: return "TABLE";
    default:
        alwaysAssert(false, "Illegal Any::Type");
        return "";
    }
}

Any::Type Any::type() const {
    beforeRead();
    // Another copy may have filled shared EMPTY_CONTAINER data.
    if (m_type == EMPTY_CONTAINER && m_data != nullptr) {
        return m_data->type;
    }
    return m_type;
}

Any::operator bool() const {
    beforeRead();
    verifyType(BOOLEAN);
    return m_simpleValue.b;
}

double Any::number() const {
    beforeRead();
    verifyType(NUMBER);
    return m_simpleValue.n;
}

// Adds 0.5 and then truncates toward zero: 2.5 becomes 3.0 and then 3, while 2.4 becomes 2.9 and
// then 2. NaN fails the first test and gives 0.
Any::operator int() const {
    const double value = number() + 0.5;
    // Out-of-range values have no int; saturate rather than invoke undefined behaviour.
    if (!(value > -2147483649.0)) {
        return std::isnan(value) ? 0 : INT32_MIN;
    }
    if (value >= 2147483648.0) {
        return INT32_MAX;
    }
    return int(value);
}

const String& Any::string() const {
    beforeRead();
    verifyType(STRING);
    return std::get<String>(m_data->value);
}

// An empty container passes verifyType for either type, then reaches the default and counts 0.
int Any::size() const {
    beforeRead();
    verifyType(ARRAY, TABLE);
    switch (type()) {
    case ARRAY: return arrayValue().size();
    case TABLE: return int(tableValue().size());
    default: return 0;
    }
}

const Any::AnyTable& Any::table() const {
    beforeRead();
    verifyType(TABLE);
    // An unfilled empty container passes the check and gets the shared empty table.
    return (type() == TABLE) ? tableValue() : emptyTable();
}

const String& Any::name() const {
    beforeRead();
    return (m_data != nullptr) ? m_data->name : emptyString();
}

bool Any::nameEquals(const char* text) const {
    beforeRead();
    verifyType(ARRAY, TABLE);
    // Letter case is ignored through stricmp, unlike verifyName, which compares exactly. A value
    // without data has the name "".
    return stricmp(name().c_str(), text) == 0;
}

bool Any::nameBeginsWith(const char* text) const {
    beforeRead();
    verifyType(ARRAY, TABLE);
    return beginsWithIgnoringLetterCase(name(), text);
}

// There are three cases: the data's cached Source, a Source for the position kept in the value's
// own fields (such as a number read from a file), or the shared empty Source.
const Any::Source& Any::source() const {
    if (m_data != nullptr) {
        return m_data->source();
    }
    if (m_sourceFile != nullptr || m_sourceLine != 0 || m_sourceCharacter != 0) {
        return spelledSource(m_sourceFile, m_sourceLine, m_sourceCharacter);
    }
    return emptySource();
}

const String& Any::comment() const {
    beforeRead();
    return (m_data != nullptr) ? m_data->comment() : emptyString();
}

// A placeholder made by non-const operator[] counts as absent here, just as it does in get.
bool Any::containsKey(const String& key) const {
    beforeRead();
    verifyType(TABLE);
    if (type() != TABLE) {
        return false;
    }
    const Any* entry = tableValue().getPointer(key);
    return entry != nullptr && !entry->m_placeholder;
}

const Any& Any::operator[](const String& key) const {
    beforeRead();
    verifyType(TABLE);
    // Unlike containsKey and get, this returns a placeholder entry as found instead of reporting
    // the key missing.
    const Any* entry = (type() == TABLE) ? tableValue().getPointer(key) : nullptr;
    if (entry == nullptr) {
        throw KeyNotFound(m_data, key, "Key not found in operator[] lookup.");
    }
    return *entry;
}

const Any& Any::operator[](int index) const {
    beforeRead();
    verifyType(ARRAY);
    // Both ends are checked: for a 3-element array, index 3 or -1 throws IndexOutOfBounds.
    const int count = size();
    if (index < 0 || index >= count) {
        throw IndexOutOfBounds(m_data, index, count);
    }
    return arrayValue()[size_t(index)];
}

Any Any::get(const String& key, const Any& defaultValue) const {
    beforeRead();
    verifyType(TABLE);
    const Any* entry = (type() == TABLE) ? tableValue().getPointer(key) : nullptr;
    // A missing key and a placeholder both give defaultValue. It is returned by copy, which shares
    // its data.
    if (entry == nullptr || entry->m_placeholder) {
        return defaultValue;
    }
    return *entry;
}

void Any::getArray(Array<float>& values) const {
    beforeRead();
    verifyType(ARRAY);
    const int count = size();
    // The output is resized to the exact count first, then each element is read through the
    // bounds-checked const operator[].
    values.resize(size_t(count));
    for (int i = 0; i < count; ++i) {
        values[size_t(i)] = float((*this)[i]);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Changing

Any& Any::operator[](const String& key) {
    beforeRead();
    verifyType(TABLE);
    // Detaching comes first so a new key lands in this value's private table, not in data that
    // other copies hold. becomeContainer then turns an empty container into a table.
    detach();
    becomeContainer(TABLE);
    bool created = false;
    AnyTable::Node* node = tableValue().getCreateNode(key, created);
    if (created) {
        // Reading it before assigning reports the key at the table's position.
        node->value.m_placeholder = true;
        // The placeholder gets NIL data carrying its key and the table's position, which
        // throwPlaceholder reports.
        node->value.m_data = Data::create(NIL);
        node->value.m_data->extra().placeholderKey = key;
        node->value.m_data->setSource(m_data->sourceFile, m_data->sourceLine, m_data->sourceCharacter);
    }
    return node->value;
}

Any& Any::operator[](int index) {
    beforeRead();
    verifyType(ARRAY);
    const int count = size();
    // Bounds are checked before detach, so an out-of-range index never copies shared data.
    if (index < 0 || index >= count) {
        throw IndexOutOfBounds(m_data, index, count);
    }
    detach();
    return arrayValue()[size_t(index)];
}

void Any::append(const Any& value) {
    beforeRead();
    verifyType(ARRAY);
    // The value is copied before the array grows. If it is an element of this same array, growing
    // could move the block it lives in.
    Any copy = value;
    becomeContainer(ARRAY);
    arrayValue().append(std::move(copy));
}

void Any::append(const Any& value1, const Any& value2) {
    beforeRead();
    verifyType(ARRAY);
    Any copy1 = value1;
    Any copy2 = value2;
    becomeContainer(ARRAY);
    arrayValue().append(std::move(copy1));
    arrayValue().append(std::move(copy2));
}

void Any::append(const Any& value1, const Any& value2, const Any& value3) {
    beforeRead();
    verifyType(ARRAY);
    Any copy1 = value1;
    Any copy2 = value2;
    Any copy3 = value3;
    becomeContainer(ARRAY);
    arrayValue().append(std::move(copy1));
    arrayValue().append(std::move(copy2));
    arrayValue().append(std::move(copy3));
}

void Any::set(const String& key, const Any& value) {
    beforeRead();
    verifyType(TABLE);
    Any copy = value;
    becomeContainer(TABLE);
    // getCreate adds the key if it is absent; an existing key, placeholder or not, is overwritten.
    tableValue().getCreate(key) = std::move(copy);
}

void Any::resize(int count) {
    // If the assertion returns for a negative count, the array is left unchanged.
    alwaysAssert(count >= 0, "Cannot resize less than 0.");
    if (count < 0) {
        return;
    }
    beforeRead();
    verifyType(ARRAY);
    becomeContainer(ARRAY);
    arrayValue().resize(size_t(count));
}

void Any::setName(const String& name) {
    beforeRead();
    ensureData();
    m_data->name = name;
}

// ---------------------------------------------------------------------------------------------------------------
// Checks

void Any::verify(bool condition, const String& text) const {
    // This always throws when the condition is false. For example, name "Vector3" with text "Must
    // have type TABLE" gives "Parse error while reading the contents of Vector3: Must have type
    // TABLE".
    beforeRead();
    if (condition) {
        return;
    }
    String message = "Parse error";
    if (m_data != nullptr && !m_data->name.empty()) {
        message = "Parse error while reading the contents of " + m_data->name;
    }
    if (!text.empty()) {
        message += ": " + text;
    }
    if (m_data != nullptr) {
        throw ParseError(m_data->sourceFilename(), m_data->sourceLine, m_data->sourceCharacter, message);
    }
    // A value without data uses the position in its own fields. With no position at all, the error
    // carries -1, -1.
    if (m_sourceFile != nullptr || m_sourceLine != 0 || m_sourceCharacter != 0) {
        throw ParseError(m_sourceFile != nullptr ? *m_sourceFile : String(), m_sourceLine, m_sourceCharacter, message);
    }
    throw ParseError("", -1, -1, message);
}

namespace {

// typeToString treats the empty container as no type of its own; a requirement may still name it.
const char* requiredTypeName(Any::Type type) {
    return type == Any::EMPTY_CONTAINER ? "EMPTY_CONTAINER" : Any::typeToString(type);
}

} // namespace

void Any::verifyType(Type type) const {
    const Type actual = this->type();
    // For example, requiring ARRAY of an empty container passes, while requiring NUMBER of a
    // STRING fails with "Must have type NUMBER".
    if (!(actual == type || (actual == EMPTY_CONTAINER && isContainerType(type)))) {
        verify(false, String("Must have type ") + requiredTypeName(type));
    }
}

void Any::verifyType(Type type1, Type type2) const {
    const Type actual = type();
    const auto passes = [actual](Type wanted) {
        return actual == wanted || (actual == EMPTY_CONTAINER && isContainerType(wanted));
    };
    // The check fails only when the actual type matches neither requirement.
    if (!passes(type1) && !passes(type2)) {
        verify(false, String("Must have type ") + requiredTypeName(type1) + " or " + requiredTypeName(type2));
    }
}

// The comparison is exact and case-sensitive, unlike nameEquals.
void Any::verifyName(const String& a) const {
    verify(name() == a, "Name must be " + a);
}

void Any::verifyName(const String& a, const String& b) const {
    const String& n = name();
    verify(n == a || n == b, "Name must be " + a + " or " + b);
}

void Any::verifyName(const String& a, const String& b, const String& c) const {
    const String& n = name();
    verify(n == a || n == b || n == c, "Name must be " + a + ", " + b + ", or " + c);
}

void Any::verifyNameBeginsWith(const String& a) const {
    verify(beginsWith(name(), a), "Name must begin with " + a);
}

void Any::verifyNameBeginsWith(const String& a, const String& b, const String& c) const {
    const String& n = name();
    verify(beginsWith(n, a) || beginsWith(n, b) || beginsWith(n, c), "Name must be " + a + ", " + b + ", or " + c);
}

void Any::verifyNameBeginsWith(const String& a, const String& b, const String& c, const String& d, const String& e,
                               const String& f, const String& g) const {
    const String& n = name();
    bool passes = false;
    // Any of the seven prefixes passes. Once one matches, || skips the remaining beginsWith calls.
    for (const String* prefix : {&a, &b, &c, &d, &e, &f, &g}) {
        passes = passes || beginsWith(n, *prefix);
    }
    verify(passes, "Name must be " + a + ", " + b + ", " + c + ", or " + d + ", or " + e + ", or " + f + ", or " + g);
}

void Any::verifySize(int count) const {
    verifyType(ARRAY, TABLE);
    // An empty container has size 0, so verifySize(0) passes for it.
    verify(size() == count, format("Size must be %d", count));
}

void Any::verifySize(int low, int high) const {
    verifyType(ARRAY, TABLE);
    const int count = size();
    // Both bounds are inclusive: verifySize(2, 4) passes for sizes 2, 3 and 4.
    verify(count >= low && count <= high, format("Size must be between %d and %d", low, high));
}

// ---------------------------------------------------------------------------------------------------------------
// Equality

bool Any::operator==(const Any& other) const {
    beforeRead();
    other.beforeRead();
    // Types are compared through type(), so a filled empty container compares as the type it was
    // filled as.
    const Type t = type();
    if (t != other.type()) {
        return false;
    }
    switch (t) {
    case NIL:
    case EMPTY_CONTAINER:
        return true;
    case BOOLEAN:
        return m_simpleValue.b == other.m_simpleValue.b;
    case NUMBER:
        // NaN equals only NaN: caches keyed by specifications must not take NaN for every number.
        return m_simpleValue.n == other.m_simpleValue.n ||
               (std::isnan(m_simpleValue.n) && std::isnan(other.m_simpleValue.n));
    case STRING:
        return string() == other.string();
    case ARRAY: {
        // Identical data is equal without walking the elements.
        if (m_data == other.m_data) {
            return true;
        }
        const Array<Any>& a = arrayValue();
        const Array<Any>& b = other.arrayValue();
        // Names are compared exactly. Brackets, separators, comments and positions take no part in
        // equality.
        if (a.size() != b.size() || m_data->name != other.m_data->name) {
            return false;
        }
        for (int i = 0; i < a.size(); ++i) {
            if (!(a[size_t(i)] == b[size_t(i)])) {
                return false;
            }
        }
        return true;
    }
    case TABLE: {
        if (m_data == other.m_data) {
            return true;
        }
        const AnyTable& a = tableValue();
        const AnyTable& b = other.tableValue();
        if (a.size() != b.size() || m_data->name != other.m_data->name) {
            return false;
        }
        // With equal sizes, finding every key of a in b with an equal value means the two key sets
        // match.
        for (const auto& node : a) {
            const Any* match = b.getPointer(node.key);
            if (match == nullptr || !(node.value == *match)) {
                return false;
            }
        }
        return true;
    }
    default:
        alwaysAssert(false, "Unknown type.");
        return false;
    }
}

} // namespace Tarrow
