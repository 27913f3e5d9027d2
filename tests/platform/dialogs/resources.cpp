// The test program's resources: the dialog and its picture.
#include "dialog_fixture.h"

namespace {

// Entries are keyed by resource type and integer id. The dialog entries point at DialogTemplate
// objects, and the bitmap entry points at the bytes of Bitmap()'s static vector.
const ResourceEntry entries[] = {
    {RT_DIALOG, MAKEINTRESOURCE(dialog_test::kDialogId), &dialog_test::kTemplate, sizeof(DialogTemplate)},
    {RT_DIALOG, MAKEINTRESOURCE(dialog_test::kSysMenuDialogId), &dialog_test::kSysMenuTemplate,
     sizeof(DialogTemplate)},
    {RT_BITMAP, MAKEINTRESOURCE(dialog_test::kBitmapId), dialog_test::Bitmap().data(),
     (DWORD)dialog_test::Bitmap().size()},
};
// Defined at namespace scope, so it is constructed during static initialisation, before any test
// runs.
ResourceTable table(entries, sizeof entries / sizeof entries[0]);

} // namespace
