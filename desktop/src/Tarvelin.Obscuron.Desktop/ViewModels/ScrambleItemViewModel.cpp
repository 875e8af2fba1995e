/*
 * Pairs a saved scramble with the description text made from its target.
 */
#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleItemViewModel.h"

#include "Tarvelin.Obscuron.Desktop/Services/ObscuronServices.h"

namespace Tarvelin::Obscuron::Desktop::ViewModels {

// The description reads the member because the parameter is already moved from.
ScrambleItemViewModel::ScrambleItemViewModel(Services::SavedScramble scramble, QObject* parent)
    : ViewModelBase(parent),
      scramble_(std::move(scramble)),
      description_(Services::ObscuronServices::Describe(scramble_.Target)) {}

}  // namespace Tarvelin::Obscuron::Desktop::ViewModels
