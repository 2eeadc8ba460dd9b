// Emptying lists of owned objects: each object is deleted through its virtual
// destructor, in list order, then the list is cleared.
#pragma once

template <class List>
void DeleteOwnedObjects(List& objects) {
    for (auto* object : objects) delete object;
    objects.clear();
}
