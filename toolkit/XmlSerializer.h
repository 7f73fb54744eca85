// Objects to and from XML text through an explicit description of each type's fields.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <typeindex>
#include <vector>

#include <pugixml.hpp>

#include "platform/core/Math.h"

/// C++ has no reflection, so a type tells the serializer its fields once, usually from a static
/// initialiser next to the type:
///
///   struct PlayerRecord { int level = 1; std::string name; std::vector<int> scores; };
///   const bool kXml = XmlSerializer::Register<PlayerRecord>("PlayerRecord", [](auto& f) {
///       f.Field("level", &PlayerRecord::level).Field("name", &PlayerRecord::name)
///        .Field("scores", &PlayerRecord::scores);
///   });
///
/// Layout: the type's element name as the root, one child element per field in description order, a
/// value as the element's text, a list as one child element per item (named "boolean", "int", "long",
/// "unsignedInt", "float", "double", "string", or the item type's element name), a field of a
/// registered type as nested elements. Field kinds: bool, the integer types, float, double, std::string,
/// enumerations (as their number), eng::Vector2, eng::Vector3, eng::Color, registered types and
/// std::vector of any of these.
///
/// Reading fills a default-constructed object: missing elements keep their default, unknown elements are
/// ignored, anything malformed (text that is no number of the field's type or out of its range, a list
/// item of another name, nesting deeper than kMaxDepth, a root of another type) fails the whole read
/// with an error naming the element's path, so a half-read object is never handed out.
///
/// Writing and reading go by the registered type; a polymorphic object is written as its run-time type
/// when that type is registered too. Main thread only for registration; reads and writes may run on any
/// thread once every type is registered.
class XmlSerializer {
public:
    static constexpr int kMaxDepth = 64;

    /// The state of one read: the element path for error lines, the nesting depth and the first error.
    struct ReadContext {
        std::vector<std::string> path;
        int depth = 0;
        std::string error;
        bool Fail(const std::string& what);
        std::string Path() const;
    };

    template <typename T>
    class Fields {
    public:
        /// Adds a field written and read under the element `name`; `member` may belong to a base of T.
        template <typename V, typename C>
        Fields& Field(const char* name, V C::*member);

    private:
        friend class XmlSerializer;
        struct Entry {
            std::string name;
            std::function<void(const T&, pugi::xml_node)> write;
            std::function<bool(T&, pugi::xml_node, ReadContext&)> read;
        };
        std::vector<Entry> mEntries;
    };

    /// Registers `T` under the root element name `elementName` (a valid XML name); `describe` lists its
    /// fields. Registering a type again replaces its description.
    template <typename T>
    static void Register(const std::string& elementName, const std::function<void(Fields<T>&)>& describe);
    template <typename T>
    static bool IsRegistered() { return Find(std::type_index(typeid(T))) != nullptr; }
    /// The element name `T` was registered under ("" when it is not).
    template <typename T>
    static std::string ElementName();

    /// The object as an XML document (UTF-8, with the XML declaration). False, with the reason in
    /// `error`, when its type is not registered.
    template <typename T>
    static bool Serialize(const T& obj, std::string& out, std::string* error = nullptr);
    /// Reads one `T` from XML text; null, with the reason (position or element path) in `error`, when
    /// the text does not parse or does not describe a `T`.
    template <typename T>
    static std::unique_ptr<T> Deserialize(const std::string& xml, std::string* error = nullptr);

    // Value codecs (the field machinery; usable for custom field kinds through a specialisation).
    template <typename V, typename Enable = void>
    struct Codec;

private:
    struct TypeEntry {
        std::string element;
        std::function<void(const void*, pugi::xml_node)> write;  // fields into the node
        std::function<bool(void*, pugi::xml_node, ReadContext&)> read;
    };
    static std::map<std::type_index, TypeEntry>& Registry();
    static const TypeEntry* Find(std::type_index type);
    static std::string ToDocument(const pugi::xml_document& doc);
    /// Parses `xml`; false with a line naming the byte offset and pugixml's reason.
    static bool Parse(const std::string& xml, pugi::xml_document& doc, std::string* error);

public:
    // Scalar text forms shared by the codecs.
    static std::string FormatDouble(double v);
    static std::string FormatFloat(float v);
    static bool ParseDouble(const char* text, double& out);
    static bool ParseFloat(const char* text, float& out);
    static bool ParseInteger(const char* text, long long& out);
    static bool ParseUnsigned(const char* text, unsigned long long& out);
    static bool ParseBool(const char* text, bool& out);

    /// Writes and reads a value of a registered type as the children of `node`.
    static bool WriteRegistered(std::type_index type, const void* obj, pugi::xml_node node, std::string* error);
    static bool ReadRegistered(std::type_index type, void* obj, pugi::xml_node node, ReadContext& ctx);
    static std::string RegisteredElement(std::type_index type);
    /// A write records its first problem (an unregistered nested type) per thread.
    static void BeginWrite();
    static bool EndWrite(std::string* error);
};

// ---------------------------------------------------------------- codecs

namespace xml_detail {
template <typename V>
struct IsVector : std::false_type {};
template <typename V, typename A>
struct IsVector<std::vector<V, A>> : std::true_type {};
/// Class types with a codec of their own (the rest must be registered).
template <typename V>
struct IsBuiltIn
    : std::bool_constant<std::is_same_v<V, std::string> || std::is_same_v<V, eng::Vector2> ||
                         std::is_same_v<V, eng::Vector3> || std::is_same_v<V, eng::Color> || IsVector<V>::value> {};
}  // namespace xml_detail

template <>
struct XmlSerializer::Codec<bool> {
    static std::string ItemName() { return "boolean"; }
    static void Write(const bool& v, pugi::xml_node n) { n.text().set(v ? "true" : "false"); }
    static bool Read(bool& v, pugi::xml_node n, ReadContext& ctx) {
        return ParseBool(n.text().get(), v) || ctx.Fail("not true or false: \"" + std::string(n.text().get()) + "\"");
    }
};

template <typename V>
struct XmlSerializer::Codec<V, std::enable_if_t<std::is_integral_v<V> && !std::is_same_v<V, bool>>> {
    static std::string ItemName() {
        if constexpr (std::is_signed_v<V>) return sizeof(V) > 4 ? "long" : sizeof(V) > 2 ? "int" : "short";
        else return sizeof(V) > 4 ? "unsignedLong" : sizeof(V) > 2 ? "unsignedInt" : "unsignedShort";
    }
    static void Write(const V& v, pugi::xml_node n) {
        if constexpr (std::is_signed_v<V>) n.text().set(std::to_string(static_cast<long long>(v)).c_str());
        else n.text().set(std::to_string(static_cast<unsigned long long>(v)).c_str());
    }
    static bool Read(V& v, pugi::xml_node n, ReadContext& ctx) {
        const char* t = n.text().get();
        if constexpr (std::is_signed_v<V>) {
            long long x;
            if (!ParseInteger(t, x) || x < static_cast<long long>(std::numeric_limits<V>::min()) ||
                x > static_cast<long long>(std::numeric_limits<V>::max()))
                return ctx.Fail("not a whole number in range: \"" + std::string(t) + "\"");
            v = static_cast<V>(x);
        } else {
            unsigned long long x;
            if (!ParseUnsigned(t, x) || x > static_cast<unsigned long long>(std::numeric_limits<V>::max()))
                return ctx.Fail("not a whole number in range: \"" + std::string(t) + "\"");
            v = static_cast<V>(x);
        }
        return true;
    }
};

template <typename V>
struct XmlSerializer::Codec<V, std::enable_if_t<std::is_floating_point_v<V>>> {
    static std::string ItemName() { return sizeof(V) > 4 ? "double" : "float"; }
    static void Write(const V& v, pugi::xml_node n) {
        if constexpr (sizeof(V) > 4) n.text().set(FormatDouble(static_cast<double>(v)).c_str());
        else n.text().set(FormatFloat(static_cast<float>(v)).c_str());
    }
    static bool Read(V& v, pugi::xml_node n, ReadContext& ctx) {
        const char* t = n.text().get();
        if constexpr (sizeof(V) > 4) {
            double x;
            if (!ParseDouble(t, x)) return ctx.Fail("not a number: \"" + std::string(t) + "\"");
            v = static_cast<V>(x);
        } else {
            float x;
            if (!ParseFloat(t, x)) return ctx.Fail("not a number: \"" + std::string(t) + "\"");
            v = x;
        }
        return true;
    }
};

template <typename V>
struct XmlSerializer::Codec<V, std::enable_if_t<std::is_enum_v<V>>> {
    using U = std::underlying_type_t<V>;
    static std::string ItemName() { return Codec<U>::ItemName(); }
    static void Write(const V& v, pugi::xml_node n) { Codec<U>::Write(static_cast<U>(v), n); }
    static bool Read(V& v, pugi::xml_node n, ReadContext& ctx) {
        U u{};
        if (!Codec<U>::Read(u, n, ctx)) return false;
        v = static_cast<V>(u);
        return true;
    }
};

template <>
struct XmlSerializer::Codec<std::string> {
    static std::string ItemName() { return "string"; }
    static void Write(const std::string& v, pugi::xml_node n) { n.text().set(v.c_str()); }
    static bool Read(std::string& v, pugi::xml_node n, ReadContext&) {
        v = n.text().get();
        return true;
    }
};

/// Vectors and colours: one child element per component ("x", "y", "z" / "r", "g", "b", "a").
template <typename V>
struct XmlSerializer::Codec<V, std::enable_if_t<std::is_same_v<V, eng::Vector2> || std::is_same_v<V, eng::Vector3> ||
                                                std::is_same_v<V, eng::Color>>> {
    static std::string ItemName() {
        if constexpr (std::is_same_v<V, eng::Vector2>) return "Vector2";
        else if constexpr (std::is_same_v<V, eng::Vector3>) return "Vector3";
        else return "Color";
    }
    template <typename F>
    static void Each(V& v, F f) {
        if constexpr (std::is_same_v<V, eng::Color>) {
            f("r", v.r), f("g", v.g), f("b", v.b), f("a", v.a);
        } else if constexpr (std::is_same_v<V, eng::Vector3>) {
            f("x", v.x), f("y", v.y), f("z", v.z);
        } else {
            f("x", v.x), f("y", v.y);
        }
    }
    static void Write(const V& v, pugi::xml_node n) {
        V copy = v;
        Each(copy, [&](const char* name, float& c) { Codec<float>::Write(c, n.append_child(name)); });
    }
    static bool Read(V& v, pugi::xml_node n, ReadContext& ctx) {
        bool ok = true;
        Each(v, [&](const char* name, float& c) {
            if (!ok) return;
            pugi::xml_node child = n.child(name);
            if (!child) return;
            ctx.path.push_back(name);
            ok = Codec<float>::Read(c, child, ctx);
            if (ok) ctx.path.pop_back();
        });
        return ok;
    }
};

template <typename V>
struct XmlSerializer::Codec<std::vector<V>, void> {
    static std::string ItemName() { return "ArrayOf" + Codec<V>::ItemName(); }
    static void Write(const std::vector<V>& v, pugi::xml_node n) {
        for (const V& item : v) {
            const std::string itemName = Codec<V>::ItemName();
            Codec<V>::Write(item, n.append_child(itemName.c_str()));
        }
    }
    static bool Read(std::vector<V>& v, pugi::xml_node n, ReadContext& ctx) {
        if (++ctx.depth > kMaxDepth) return ctx.Fail("nested deeper than " + std::to_string(kMaxDepth));
        std::vector<V> out;
        const std::string itemName = Codec<V>::ItemName();
        int index = 0;
        for (pugi::xml_node child = n.first_child(); child; child = child.next_sibling()) {
            if (child.type() != pugi::node_element) continue;
            ctx.path.push_back(std::string(child.name()) + "[" + std::to_string(index++) + "]");
            if (itemName != child.name()) return ctx.Fail("list item is not <" + itemName + ">");
            V item{};
            if (!Codec<V>::Read(item, child, ctx)) return false;
            out.push_back(std::move(item));
            ctx.path.pop_back();
        }
        --ctx.depth;
        v = std::move(out);
        return true;
    }
};

/// A field of a registered type: nested elements.
template <typename V>
struct XmlSerializer::Codec<V, std::enable_if_t<std::is_class_v<V> && !xml_detail::IsBuiltIn<V>::value>> {
    static std::string ItemName() { return RegisteredElement(std::type_index(typeid(V))); }
    static void Write(const V& v, pugi::xml_node n) { WriteRegistered(std::type_index(typeid(V)), &v, n, nullptr); }
    static bool Read(V& v, pugi::xml_node n, ReadContext& ctx) {
        return ReadRegistered(std::type_index(typeid(V)), &v, n, ctx);
    }
};

// ---------------------------------------------------------------- templates

template <typename T>
template <typename V, typename C>
XmlSerializer::Fields<T>& XmlSerializer::Fields<T>::Field(const char* name, V C::*member) {
    static_assert(std::is_base_of_v<C, T>, "the field must be a member of the registered type or of a base");
    Entry e;
    e.name = name;
    e.write = [member, n = e.name](const T& obj, pugi::xml_node node) {
        Codec<V>::Write(obj.*member, node.append_child(n.c_str()));
    };
    e.read = [member, n = e.name](T& obj, pugi::xml_node node, ReadContext& ctx) {
        pugi::xml_node child = node.child(n.c_str());
        if (!child) return true;  // missing: the default stays
        ctx.path.push_back(n);
        if (!Codec<V>::Read(obj.*member, child, ctx)) return false;
        ctx.path.pop_back();
        return true;
    };
    mEntries.push_back(std::move(e));
    return *this;
}

template <typename T>
void XmlSerializer::Register(const std::string& elementName, const std::function<void(Fields<T>&)>& describe) {
    auto fields = std::make_shared<Fields<T>>();
    if (describe) describe(*fields);
    TypeEntry entry;
    entry.element = elementName;
    entry.write = [fields](const void* obj, pugi::xml_node node) {
        const T& t = *static_cast<const T*>(obj);
        for (auto& e : fields->mEntries) e.write(t, node);
    };
    entry.read = [fields](void* obj, pugi::xml_node node, ReadContext& ctx) {
        if (++ctx.depth > kMaxDepth) return ctx.Fail("nested deeper than " + std::to_string(kMaxDepth));
        T& t = *static_cast<T*>(obj);
        for (auto& e : fields->mEntries)
            if (!e.read(t, node, ctx)) return false;
        --ctx.depth;
        return true;
    };
    Registry()[std::type_index(typeid(T))] = std::move(entry);
}

template <typename T>
std::string XmlSerializer::ElementName() {
    const TypeEntry* e = Find(std::type_index(typeid(T)));
    return e ? e->element : std::string();
}

template <typename T>
bool XmlSerializer::Serialize(const T& obj, std::string& out, std::string* error) {
    // A polymorphic object goes by its run-time type when that is registered.
    std::type_index type(typeid(T));
    const void* self = &obj;
    if constexpr (std::is_polymorphic_v<T>) {
        if (Find(std::type_index(typeid(obj)))) {
            type = std::type_index(typeid(obj));
            self = dynamic_cast<const void*>(&obj);
        }
    }
    const TypeEntry* entry = Find(type);
    if (!entry) {
        if (error) *error = std::string("type ") + type.name() + " is not registered with the XML serializer";
        return false;
    }
    pugi::xml_document doc;
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "utf-8";
    BeginWrite();
    entry->write(self, doc.append_child(entry->element.c_str()));
    if (!EndWrite(error)) return false;
    out = ToDocument(doc);
    return true;
}

template <typename T>
std::unique_ptr<T> XmlSerializer::Deserialize(const std::string& xml, std::string* error) {
    static_assert(std::is_default_constructible_v<T>, "XML objects are read into a default-constructed object");
    const TypeEntry* entry = Find(std::type_index(typeid(T)));
    if (!entry) {
        if (error) *error = std::string("type ") + typeid(T).name() + " is not registered with the XML serializer";
        return nullptr;
    }
    pugi::xml_document doc;
    if (!Parse(xml, doc, error)) return nullptr;
    pugi::xml_node root = doc.document_element();
    if (!root || entry->element != root.name()) {
        if (error)
            *error = "root element <" + std::string(root ? root.name() : "") + "> is not <" + entry->element + ">";
        return nullptr;
    }
    auto obj = std::make_unique<T>();
    ReadContext ctx;
    ctx.path.push_back(entry->element);
    if (!entry->read(obj.get(), root, ctx)) {
        if (error) *error = ctx.error;
        return nullptr;
    }
    return obj;
}
