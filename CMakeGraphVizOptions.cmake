# `cmake --graphviz=layers.dot build` draws the libraries of the layers and what they link:
# executables, tests, benchmarks and the layering check's copies are left out.
set(GRAPHVIZ_GRAPH_NAME "Tarnivel layers")
set(GRAPHVIZ_EXECUTABLES OFF)
set(GRAPHVIZ_MODULE_LIBS OFF)
set(GRAPHVIZ_SHARED_LIBS OFF)
set(GRAPHVIZ_EXTERNAL_LIBS OFF)
set(GRAPHVIZ_GENERATE_PER_TARGET OFF)
set(GRAPHVIZ_GENERATE_DEPENDERS OFF)
set(GRAPHVIZ_IGNORE_TARGETS "_layer_check$;test;fixtures;fuzz;bench;demo;seal")
