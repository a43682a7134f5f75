# The main window and what every window shares; included from the top-level CMakeLists.txt.
target_sources(nocturo_ui PRIVATE
)
