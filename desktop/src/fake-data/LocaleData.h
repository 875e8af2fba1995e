#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>
#include <utility>
#include <vector>

namespace Tarvelin::FakeData {

// One entry of a locale dataset: a list of texts (with whole weights when the list is weighted)
// or a map of named entries.
struct DataNode {
    bool IsList = false;
    QStringList Items;
    std::vector<int> Weights;  // empty, or one weight per item
    std::vector<std::pair<QString, DataNode>> Members;

    // Declared here and defaulted below, once the type is complete: a member list of the type
    // itself must not be destroyed or moved before that (clang's standard library checks).
    DataNode();
    DataNode(const DataNode&);
    DataNode(DataNode&&) noexcept;
    DataNode& operator=(const DataNode&);
    DataNode& operator=(DataNode&&) noexcept;
    ~DataNode();

    const DataNode* Member(QStringView name) const;
};

inline DataNode::DataNode() = default;
inline DataNode::DataNode(const DataNode&) = default;
inline DataNode::DataNode(DataNode&&) noexcept = default;
inline DataNode& DataNode::operator=(const DataNode&) = default;
inline DataNode& DataNode::operator=(DataNode&&) noexcept = default;
inline DataNode::~DataNode() = default;

// The dataset of one locale as extracted from the source package, read from the embedded
// resources once per process and shared by every generator.
class LocaleData {
public:
    // The dataset named `name` ("de", "en_GB", or "base" for the language-independent lists).
    // Throws InvalidOperationError when the embedded file is missing or damaged.
    static std::shared_ptr<const LocaleData> Get(const QString& name);

    const QString& Name() const { return name_; }
    // The entry at a dotted path such as "person.first_name.generic", or nullptr.
    const DataNode* Find(QStringView path) const;

private:
    LocaleData(QString name, DataNode root) : name_(std::move(name)), root_(std::move(root)) {}
    QString name_;
    DataNode root_;
};

}  // namespace Tarvelin::FakeData
