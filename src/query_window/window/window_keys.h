// The QueryWindow's keys: Enter in the find box finds, Enter in the keyword
// box filters, Delete on a list deletes its selected rows, Ctrl+Enter or F5
// runs "查一下", Ctrl+F goes to the find box, Esc leaves a filtered list.
#pragma once

namespace quillo::ui {

class QueryWindow;

class WindowKeys {
public:
    static void ConnectTo(QueryWindow& window);
};

}  // namespace quillo::ui
