/*
 * Writes one extended property as text; an absent value leaves its field empty.
 */
#include "sql/Schema/ExtendedProperty.h"

namespace Tarvelin::Sql::Schema {

QString ExtendedProperty::ToString() const {
    return TextForm("ExtendedProperty").Add("Name", Name).Add("Value", Value).Text();
}

}  // namespace Tarvelin::Sql::Schema
