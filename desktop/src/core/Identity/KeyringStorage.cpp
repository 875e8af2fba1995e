// GLib's headers use "signals" as a name, which Qt defines as a keyword, so they come first.
#include <libsecret/secret.h>

#include "core/Identity/KeyringStorage.h"

#include "base/Error.h"

#include <memory>

namespace Tarvelin::Core::Identity {
namespace {

struct ErrorFree {
    void operator()(GError* e) const { g_error_free(e); }
};
struct ValueUnref {
    void operator()(SecretValue* v) const { secret_value_unref(v); }
};
struct TableUnref {
    void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};

// Takes ownership of error, which may be null, so the GError is freed while the throw unwinds. Its
// text is copied into detail before that.
[[noreturn]] void Fail(const char* what, GError* error) {
    std::unique_ptr<GError, ErrorFree> owned(error);
    const QString detail = error ? QString::fromUtf8(error->message) : QStringLiteral("no detail");
    throw IoError(QStringLiteral("The keyring could not %1: %2").arg(QString::fromLatin1(what), detail));
}

// The schema and attribute table that find the one item; the texts stay owned by the storage.
struct Query {
    // Schema and table hold bare pointers into the byte arrays passed in, so those must outlive
    // the Query. The callers pass members of the storage and keep the Query as a local, which
    // meets that.
    Query(const QByteArray& schemaName, const QByteArray& name1, const QByteArray& value1, const QByteArray& name2,
          const QByteArray& value2)
        : attributes(g_hash_table_new(g_str_hash, g_str_equal)) {
        schema.name = schemaName.constData();
        schema.flags = SECRET_SCHEMA_NONE;
        schema.attributes[0] = {name1.constData(), SECRET_SCHEMA_ATTRIBUTE_STRING};
        schema.attributes[1] = {name2.constData(), SECRET_SCHEMA_ATTRIBUTE_STRING};
        schema.attributes[2] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
        // The table was made without destroy functions, so it frees neither names nor values. The
        // const_casts only satisfy GLib's untyped pointers.
        g_hash_table_insert(attributes.get(), const_cast<char*>(name1.constData()), const_cast<char*>(value1.constData()));
        g_hash_table_insert(attributes.get(), const_cast<char*>(name2.constData()), const_cast<char*>(value2.constData()));
    }
    SecretSchema schema{};
    std::unique_ptr<GHashTable, TableUnref> attributes;
};

}  // namespace

// The settings are turned into UTF-8 once here, so that stable C strings exist for as long as the
// storage does.
KeyringStorage::KeyringStorage(ProtectedStorageSettings settings)
    : settings_(std::move(settings)),
      schemaName_(settings_.KeyringSchema.toUtf8()),
      collection_(settings_.KeyringCollection.toUtf8()),
      label_(settings_.KeyringLabel.toUtf8()),
      name1_(settings_.FirstAttributeName.toUtf8()),
      value1_(settings_.FirstAttributeValue.toUtf8()),
      name2_(settings_.SecondAttributeName.toUtf8()),
      value2_(settings_.SecondAttributeValue.toUtf8()) {}

QByteArray KeyringStorage::Read() {
    Query q(schemaName_, name1_, value1_, name2_, value2_);
    GError* error = nullptr;
    std::unique_ptr<SecretValue, ValueUnref> value(
        secret_password_lookupv_binary_sync(&q.schema, q.attributes.get(), nullptr, &error));
    // A null value means either a failure or no such item, and error is what tells them apart. It
    // must be tested first, or a failed lookup would pass for an empty storage.
    if (error) Fail("read the saved secrets", error);
    if (!value) return {};
    gsize length = 0;
    const gchar* data = secret_value_get(value.get(), &length);
    // Copies the bytes out before value is released. The explicit length keeps zero bytes inside
    // the blob.
    return QByteArray(data, static_cast<qsizetype>(length));
}

void KeyringStorage::Write(const QByteArray& blob) {
    Query q(schemaName_, name1_, value1_, name2_, value2_);
    std::unique_ptr<SecretValue, ValueUnref> value(
        secret_value_new(blob.constData(), blob.size(), "application/octet-stream"));
    GError* error = nullptr;
    // An item with the same attributes is updated in place, which is what makes Write a
    // replacement rather than an addition.
    const gboolean stored = secret_password_storev_binary_sync(&q.schema, q.attributes.get(), collection_.constData(),
                                                               label_.constData(), value.get(), nullptr, &error);
    // If stored is false with no error set, Fail gets null and reports "no detail".
    if (error || !stored) Fail("save the secrets", error);
}

void KeyringStorage::Clear() {
    Query q(schemaName_, name1_, value1_, name2_, value2_);
    GError* error = nullptr;
    // The result is ignored because it is also false when nothing matched, which counts as success
    // here.
    secret_password_clearv_sync(&q.schema, q.attributes.get(), nullptr, &error);
    if (error) Fail("clear the saved secrets", error);
}

}  // namespace Tarvelin::Core::Identity
