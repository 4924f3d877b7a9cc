// Reaches for the binding instead of being handed a view of it.
unsigned MenuId() { return zivrel::g_binding.menu_id; }
